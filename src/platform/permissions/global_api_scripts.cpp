/*
 * Holds the JavaScript that gives a page its global API, as constant script texts listed in one
 * table. The core script wraps window.__UI_HOST_INTERNALS__ into namespaces of command calls,
 * where Channel delivers native messages to onmessage in index order even when they arrive out of
 * order. It publishes the result as both window.__UI_HOST__ and window.__UI_HOST_GLOBAL_API__.
 * Each plug-in script runs only if window.__UI_HOST__ already exists, then defines its namespace
 * on it as a non-writable property. The core script must therefore run before the plug-in scripts;
 * a plug-in script run earlier does nothing.
 */
#include "platform/permissions/global_api_scripts.hpp"

namespace brelto::platform {

namespace {

// The global API object and its core namespaces.
constexpr std::string_view kCoreScript = R"js((function () {
  'use strict';
  var internals = window.__UI_HOST_INTERNALS__;

  function invoke(cmd, args, options) {
    return internals.invoke(cmd, args === undefined ? {} : args, options);
  }
  function registerCallback(callback, once) {
    return internals.registerCallback(callback, once === true);
  }
  function pluginCommand(module, command) {
    return 'plugin:' + module + '|' + command;
  }

  // A channel the native side streams messages into, in order.
  function Channel(onmessage) {
    var self = this;
    var next = 0;
    var pending = {};
    this.onmessage = onmessage || function () {};
    this.id = registerCallback(function (message) {
      var index = message.index;
      if ('end' in message) {
        if (index === next) self.cleanup();
        else pending.end = index;
        return;
      }
      if (index !== next) {
        pending[index] = message.message;
        return;
      }
      self.onmessage(message.message);
      next += 1;
      while (next in pending) {
        var queued = pending[next];
        delete pending[next];
        self.onmessage(queued);
        next += 1;
      }
      if (pending.end === next) self.cleanup();
    });
  }
  Channel.prototype.cleanup = function () {
    internals.unregisterCallback(this.id);
  };
  Channel.prototype.toJSON = function () {
    return 'channel:' + this.id;
  };

  function PluginListener(plugin, event, channelId) {
    this.plugin = plugin;
    this.event = event;
    this.channelId = channelId;
  }
  PluginListener.prototype.unregister = function () {
    return invoke(pluginCommand(this.plugin, 'remove_listener'), {
      event: this.event,
      channelId: this.channelId
    });
  };

  function listenToPlugin(plugin, event, callback) {
    var handler = new Channel(callback);
    return invoke(pluginCommand(plugin, 'register_listener'), { event: event, handler: handler }).then(
      function () {
        return new PluginListener(plugin, event, handler.id);
      }
    );
  }

  // A native object the page holds by its resource id.
  function Resource(rid) {
    this.rid = rid;
  }
  Resource.prototype.close = function () {
    return invoke('plugin:resources|close', { rid: this.rid });
  };

  function assetUrl(filePath, protocol) {
    return internals.assetUrl(filePath, protocol || 'asset');
  }

  var core = {
    invoke: invoke,
    registerCallback: registerCallback,
    Channel: Channel,
    PluginListener: PluginListener,
    listenToPlugin: listenToPlugin,
    Resource: Resource,
    assetUrl: assetUrl,
    isHostPage: function () {
      return !!window.__UI_HOST_PAGE__;
    }
  };

  // dpi: sizes and positions in logical or physical pixels.
  function LogicalSize(width, height) {
    this.type = 'Logical';
    this.width = width;
    this.height = height;
  }
  LogicalSize.prototype.toPhysical = function (scaleFactor) {
    return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
  };
  function PhysicalSize(width, height) {
    this.type = 'Physical';
    this.width = width;
    this.height = height;
  }
  PhysicalSize.prototype.toLogical = function (scaleFactor) {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
  };
  function LogicalPosition(x, y) {
    this.type = 'Logical';
    this.x = x;
    this.y = y;
  }
  LogicalPosition.prototype.toPhysical = function (scaleFactor) {
    return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
  };
  function PhysicalPosition(x, y) {
    this.type = 'Physical';
    this.x = x;
    this.y = y;
  }
  PhysicalPosition.prototype.toLogical = function (scaleFactor) {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
  };
  var dpi = {
    LogicalSize: LogicalSize,
    PhysicalSize: PhysicalSize,
    LogicalPosition: LogicalPosition,
    PhysicalPosition: PhysicalPosition
  };

  // event: listening for events from the native side and emitting them.
  function unlisten(event, eventId) {
    if (window.__UI_HOST_EVENT_PLUGIN_INTERNALS__) {
      window.__UI_HOST_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId);
    }
    return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
  }
  function eventTarget(options) {
    if (!options || options.target === undefined) return { kind: 'Any' };
    if (typeof options.target === 'string') return { kind: 'AnyLabel', label: options.target };
    return options.target;
  }
  function listen(event, handler, options) {
    return invoke('plugin:event|listen', {
      event: event,
      target: eventTarget(options),
      handler: registerCallback(handler)
    }).then(function (eventId) {
      return function () {
        return unlisten(event, eventId);
      };
    });
  }
  function once(event, handler, options) {
    return listen(
      event,
      function (message) {
        unlisten(event, message.id);
        handler(message);
      },
      options
    );
  }
  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload });
  }
  function emitTo(target, event, payload) {
    var resolved = typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target;
    return invoke('plugin:event|emit_to', { target: resolved, event: event, payload: payload });
  }
  var event = {
    listen: listen,
    once: once,
    emit: emit,
    emitTo: emitTo
  };

  // app: the application's identity, theme, visibility and data stores.
  var app = {
    getVersion: function () {
      return invoke('plugin:app|version');
    },
    getName: function () {
      return invoke('plugin:app|name');
    },
    getIdentifier: function () {
      return invoke('plugin:app|identifier');
    },
    getUiHostVersion: function () {
      return invoke('plugin:app|ui_host_version');
    },
    getBundleType: function () {
      return invoke('plugin:app|bundle_type');
    },
    supportsMultipleWindows: function () {
      return invoke('plugin:app|supports_multiple_windows');
    },
    show: function () {
      return invoke('plugin:app|app_show');
    },
    hide: function () {
      return invoke('plugin:app|app_hide');
    },
    defaultWindowIcon: function () {
      return invoke('plugin:app|default_window_icon').then(function (rid) {
        return rid === null || rid === undefined ? null : new Image(rid);
      });
    },
    setTheme: function (theme) {
      return invoke('plugin:app|set_app_theme', { theme: theme });
    },
    setDockVisibility: function (visible) {
      return invoke('plugin:app|set_dock_visibility', { visible: visible });
    },
    fetchDataStoreIdentifiers: function () {
      return invoke('plugin:app|fetch_data_store_identifiers');
    },
    removeDataStore: function (identifier) {
      return invoke('plugin:app|remove_data_store', { identifier: identifier });
    },
    onBackButtonPress: function (handler) {
      return listenToPlugin('app', 'back-button', handler);
    }
  };

  // image: native images made from bytes, a file or raw pixels.
  function Image(rid) {
    Resource.call(this, rid);
  }
  Image.prototype = Object.create(Resource.prototype);
  Image.prototype.constructor = Image;
  Image.new = function (rgba, width, height) {
    return invoke('plugin:image|new', { rgba: transformImageBytes(rgba), width: width, height: height }).then(
      function (rid) {
        return new Image(rid);
      }
    );
  };
  Image.fromBytes = function (bytes) {
    return invoke('plugin:image|from_bytes', { bytes: transformImageBytes(bytes) }).then(function (rid) {
      return new Image(rid);
    });
  };
  Image.fromPath = function (path) {
    return invoke('plugin:image|from_path', { path: path }).then(function (rid) {
      return new Image(rid);
    });
  };
  Image.prototype.rgba = function () {
    return invoke('plugin:image|rgba', { rid: this.rid }).then(function (buffer) {
      return new Uint8Array(buffer);
    });
  };
  Image.prototype.size = function () {
    return invoke('plugin:image|size', { rid: this.rid });
  };
  function transformImageBytes(value) {
    if (value === null || value === undefined) return null;
    if (typeof value === 'string') return value;
    if (value instanceof Image) return value.rid;
    if (Array.isArray(value)) return value;
    if (value.buffer !== undefined) return Array.prototype.slice.call(new Uint8Array(value.buffer));
    return Array.prototype.slice.call(new Uint8Array(value));
  }
  var image = { Image: Image, transformImage: transformImageBytes };

  // menu: native menus and their items, addressed by resource id and kind.
  function MenuItemBase(rid, id, kind) {
    Resource.call(this, rid);
    this.id = id;
    this.kind = kind;
  }
  MenuItemBase.prototype = Object.create(Resource.prototype);
  MenuItemBase.prototype.constructor = MenuItemBase;
  function menuCall(command, item, extra) {
    var args = { rid: item.rid, kind: item.kind };
    if (extra) {
      for (var key in extra) {
        if (Object.prototype.hasOwnProperty.call(extra, key)) args[key] = extra[key];
      }
    }
    return invoke('plugin:menu|' + command, args);
  }
  function newMenuItem(kind, options) {
    var handler = new Channel();
    if (options && options.action) {
      handler.onmessage = options.action;
      delete options.action;
    }
    return invoke('plugin:menu|new', { kind: kind, options: options, handler: handler }).then(function (result) {
      return new MenuItemBase(result[0], result[1], kind);
    });
  }
  var itemMethods = {
    text: ['text'],
    setText: ['set_text', 'text'],
    isEnabled: ['is_enabled'],
    setEnabled: ['set_enabled', 'enabled'],
    setAccelerator: ['set_accelerator', 'accelerator'],
    isChecked: ['is_checked'],
    setChecked: ['set_checked', 'checked'],
    setIcon: ['set_icon', 'icon'],
    append: ['append', 'items'],
    prepend: ['prepend', 'items'],
    insert: ['insert', 'items', 'position'],
    remove: ['remove', 'item'],
    removeAt: ['remove_at', 'position'],
    items: ['items'],
    get: ['get', 'id'],
    popup: ['popup', 'at', 'window'],
    setAsAppMenu: ['set_as_app_menu'],
    setAsWindowMenu: ['set_as_window_menu', 'window'],
    setAsWindowsMenuForNSApp: ['set_as_windows_menu_for_nsapp'],
    setAsHelpMenuForNSApp: ['set_as_help_menu_for_nsapp']
  };
  Object.keys(itemMethods).forEach(function (name) {
    var shape = itemMethods[name];
    MenuItemBase.prototype[name] = function () {
      var extra = {};
      for (var i = 1; i < shape.length; i += 1) extra[shape[i]] = arguments[i - 1];
      return menuCall(shape[0], this, extra);
    };
  });
  var menu = {
    Menu: {
      new: function (options) {
        return newMenuItem('Menu', options);
      },
      default: function () {
        return invoke('plugin:menu|create_default').then(function (result) {
          return new MenuItemBase(result[0], result[1], 'Menu');
        });
      }
    },
    Submenu: {
      new: function (options) {
        return newMenuItem('Submenu', options);
      }
    },
    MenuItem: {
      new: function (options) {
        return newMenuItem('MenuItem', options);
      }
    },
    CheckMenuItem: {
      new: function (options) {
        return newMenuItem('Check', options);
      }
    },
    IconMenuItem: {
      new: function (options) {
        return newMenuItem('Icon', options);
      }
    },
    PredefinedMenuItem: {
      new: function (options) {
        return newMenuItem('Predefined', options);
      }
    }
  };

  // path: the known folders and path strings.
  var BaseDirectory = {
    Audio: 1, Cache: 2, Config: 3, Data: 4, LocalData: 5, Document: 6, Download: 7, Picture: 8,
    Public: 9, Video: 10, Resource: 11, Temp: 12, AppConfig: 13, AppData: 14, AppLocalData: 15,
    AppCache: 16, AppLog: 17, Desktop: 18, Executable: 19, Font: 20, Home: 21, Runtime: 22, Template: 23
  };
  var path = {
    BaseDirectory: BaseDirectory,
    sep: function () {
      return window.__UI_HOST_INTERNALS__.plugins.path.sep;
    },
    delimiter: function () {
      return window.__UI_HOST_INTERNALS__.plugins.path.delimiter;
    },
    resolve: function () {
      return invoke('plugin:path|resolve', { paths: Array.prototype.slice.call(arguments) });
    },
    normalize: function (p) {
      return invoke('plugin:path|normalize', { path: p });
    },
    join: function () {
      return invoke('plugin:path|join', { paths: Array.prototype.slice.call(arguments) });
    },
    dirname: function (p) {
      return invoke('plugin:path|dirname', { path: p });
    },
    extname: function (p) {
      return invoke('plugin:path|extname', { path: p });
    },
    basename: function (p, ext) {
      return invoke('plugin:path|basename', { path: p, ext: ext });
    },
    isAbsolute: function (p) {
      return invoke('plugin:path|is_absolute', { path: p });
    }
  };
  Object.keys(BaseDirectory).forEach(function (name) {
    var key = name.charAt(0).toLowerCase() + name.slice(1) + 'Dir';
    path[key] = function () {
      return invoke('plugin:path|resolve_directory', { directory: BaseDirectory[name] });
    };
  });

  // tray: icons in the system tray.
  function TrayIcon(rid, id) {
    Resource.call(this, rid);
    this.id = id;
  }
  TrayIcon.prototype = Object.create(Resource.prototype);
  TrayIcon.prototype.constructor = TrayIcon;
  TrayIcon.getById = function (id) {
    return invoke('plugin:tray|get_by_id', { id: id }).then(function (rid) {
      return rid === null || rid === undefined ? null : new TrayIcon(rid, id);
    });
  };
  TrayIcon.removeById = function (id) {
    return invoke('plugin:tray|remove_by_id', { id: id });
  };
  TrayIcon.new = function (options) {
    var handler = new Channel();
    if (options && options.action) {
      var action = options.action;
      handler.onmessage = function (e) {
        action(e);
      };
      delete options.action;
    }
    return invoke('plugin:tray|new', { options: options || {}, handler: handler }).then(function (result) {
      return new TrayIcon(result[0], result[1]);
    });
  };
  var traySetters = {
    setIcon: ['set_icon', 'icon'],
    setMenu: ['set_menu', 'menu'],
    setTooltip: ['set_tooltip', 'tooltip'],
    setTitle: ['set_title', 'title'],
    setVisible: ['set_visible', 'visible'],
    setTempDirPath: ['set_temp_dir_path', 'path'],
    setIconAsTemplate: ['set_icon_as_template', 'asTemplate'],
    setIconWithAsTemplate: ['set_icon_with_as_template', 'icon', 'asTemplate'],
    setShowMenuOnLeftClick: ['set_show_menu_on_left_click', 'onLeft']
  };
  Object.keys(traySetters).forEach(function (name) {
    var shape = traySetters[name];
    TrayIcon.prototype[name] = function () {
      var args = { rid: this.rid };
      for (var i = 1; i < shape.length; i += 1) args[shape[i]] = arguments[i - 1];
      return invoke('plugin:tray|' + shape[0], args);
    };
  });
  var tray = { TrayIcon: TrayIcon };

  // window: native windows by label.
  function Window(label) {
    this.label = label;
  }
  var windowCommands = [
    'activity_name', 'available_monitors', 'center', 'close', 'current_monitor', 'cursor_position',
    'destroy', 'hide', 'inner_position', 'inner_size', 'internal_toggle_maximize', 'is_always_on_top',
    'is_closable', 'is_decorated', 'is_enabled', 'is_focused', 'is_fullscreen', 'is_maximizable',
    'is_maximized', 'is_minimizable', 'is_minimized', 'is_resizable', 'is_visible', 'maximize', 'minimize',
    'outer_position', 'outer_size', 'request_user_attention', 'scale_factor', 'scene_identifier',
    'set_always_on_bottom', 'set_always_on_top', 'set_background_color', 'set_badge_count',
    'set_badge_label', 'set_closable', 'set_content_protected', 'set_cursor_grab', 'set_cursor_icon',
    'set_cursor_position', 'set_cursor_visible', 'set_decorations', 'set_effects', 'set_enabled',
    'set_focus', 'set_focusable', 'set_fullscreen', 'set_fullscreen_on_monitor', 'set_icon',
    'set_ignore_cursor_events', 'set_max_size', 'set_maximizable', 'set_min_size', 'set_minimizable',
    'set_overlay_icon', 'set_position', 'set_progress_bar', 'set_resizable', 'set_shadow',
    'set_simple_fullscreen', 'set_size', 'set_size_constraints', 'set_skip_taskbar', 'set_theme',
    'set_title', 'set_title_bar_style', 'set_visible_on_all_workspaces', 'show', 'start_dragging',
    'start_resize_dragging', 'theme', 'title', 'toggle_maximize', 'unmaximize', 'unminimize'
  ];
  function camel(name) {
    return name.replace(/_([a-z])/g, function (m, c) {
      return c.toUpperCase();
    });
  }
  windowCommands.forEach(function (command) {
    Window.prototype[camel(command)] = function (value) {
      var args = { label: this.label };
      if (value !== undefined) args.value = value;
      return invoke('plugin:window|' + command, args);
    };
  });
  Window.prototype.listen = function (name, handler) {
    return listen(name, handler, { target: { kind: 'Window', label: this.label } });
  };
  Window.prototype.emit = function (name, payload) {
    return emit(name, payload);
  };
  Window.getByLabel = function (label) {
    return getAllWindows().then(function (windows) {
      for (var i = 0; i < windows.length; i += 1) {
        if (windows[i].label === label) return windows[i];
      }
      return null;
    });
  };
  function metadata() {
    return internals.metadata || { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } };
  }
  function getCurrentWindow() {
    return new Window(metadata().currentWindow.label);
  }
  function getAllWindows() {
    return invoke('plugin:window|get_all_windows').then(function (labels) {
      return labels.map(function (label) {
        return new Window(label);
      });
    });
  }
  function createWindow(label, options) {
    return invoke('plugin:window|create', { options: Object.assign({ label: label }, options || {}) }).then(
      function () {
        return new Window(label);
      }
    );
  }
  var windowApi = {
    Window: Window,
    getCurrentWindow: getCurrentWindow,
    getAllWindows: getAllWindows,
    createWindow: createWindow,
    currentMonitor: function () {
      return invoke('plugin:window|current_monitor');
    },
    primaryMonitor: function () {
      return invoke('plugin:window|primary_monitor');
    },
    monitorFromPoint: function (x, y) {
      return invoke('plugin:window|monitor_from_point', { x: x, y: y });
    },
    availableMonitors: function () {
      return invoke('plugin:window|available_monitors');
    },
    cursorPosition: function () {
      return invoke('plugin:window|cursor_position');
    }
  };

  // webview: the web views inside the windows.
  function Webview(windowLabel, label) {
    this.window = new Window(windowLabel);
    this.label = label;
  }
  var webviewCommands = {
    position: 'webview_position',
    size: 'webview_size',
    close: 'webview_close',
    hide: 'webview_hide',
    show: 'webview_show',
    print: 'print',
    reparent: 'reparent',
    setFocus: 'set_webview_focus',
    setPosition: 'set_webview_position',
    setSize: 'set_webview_size',
    setZoom: 'set_webview_zoom',
    setAutoResize: 'set_webview_auto_resize',
    setBackgroundColor: 'set_webview_background_color',
    clearAllBrowsingData: 'clear_all_browsing_data'
  };
  Object.keys(webviewCommands).forEach(function (name) {
    Webview.prototype[name] = function (value) {
      var args = { label: this.label };
      if (value !== undefined) args.value = value;
      return invoke('plugin:webview|' + webviewCommands[name], args);
    };
  });
  function getCurrentWebview() {
    var current = metadata();
    return new Webview(current.currentWindow.label, current.currentWebview.label);
  }
  function getAllWebviews() {
    return invoke('plugin:webview|get_all_webviews').then(function (views) {
      return views.map(function (view) {
        return new Webview(view.windowLabel, view.label);
      });
    });
  }
  function createWebview(windowLabel, label, options) {
    return invoke('plugin:webview|create_webview', {
      windowLabel: windowLabel,
      options: Object.assign({ label: label }, options || {})
    }).then(function () {
      return new Webview(windowLabel, label);
    });
  }
  var webview = {
    Webview: Webview,
    getCurrentWebview: getCurrentWebview,
    getAllWebviews: getAllWebviews,
    createWebview: createWebview,
    toggleDevtools: function () {
      return invoke('plugin:webview|internal_toggle_devtools');
    }
  };

  // webviewWindow: a window and its one web view under one label.
  function WebviewWindow(label) {
    Webview.call(this, label, label);
    Window.call(this, label);
  }
  WebviewWindow.prototype = Object.create(Window.prototype);
  Object.keys(webviewCommands).forEach(function (name) {
    if (!(name in WebviewWindow.prototype)) WebviewWindow.prototype[name] = Webview.prototype[name];
  });
  WebviewWindow.create = function (label, options) {
    return invoke('plugin:webview|create_webview_window', {
      options: Object.assign({ label: label }, options || {})
    }).then(function () {
      return new WebviewWindow(label);
    });
  };
  var webviewWindow = {
    WebviewWindow: WebviewWindow,
    getCurrentWebviewWindow: function () {
      return new WebviewWindow(metadata().currentWebview.label);
    },
    getAllWebviewWindows: function () {
      return getAllWebviews().then(function (views) {
        return views.map(function (view) {
          return new WebviewWindow(view.label);
        });
      });
    }
  };

  // mocks: replace the bridge in tests of page code.
  var realInvoke = null;
  var mocks = {
    mockCommands: function (handler) {
      if (realInvoke === null) realInvoke = internals.invoke;
      internals.invoke = function (cmd, args) {
        return Promise.resolve().then(function () {
          return handler(cmd, args);
        });
      };
    },
    mockWindows: function (current) {
      internals.metadata = {
        currentWindow: { label: current },
        currentWebview: { windowLabel: current, label: current }
      };
    },
    clearMocks: function () {
      if (realInvoke !== null) internals.invoke = realInvoke;
      realInvoke = null;
      delete internals.metadata;
    }
  };

  var api = {
    app: app,
    core: core,
    dpi: dpi,
    event: event,
    image: image,
    menu: menu,
    mocks: mocks,
    path: path,
    tray: tray,
    webview: webview,
    webviewWindow: webviewWindow,
    window: windowApi
  };
  window.__UI_HOST_GLOBAL_API__ = api;
  window.__UI_HOST__ = api;
})();
)js";

// The "deep-link" plug-in, published as "deepLink".
constexpr std::string_view kDeepLinkScript = R"js(if ('__UI_HOST__' in window) {
  window.__UI_HOST_PLUGIN_DEEP_LINK__ = (function (host) {
    'use strict';
    var invoke = host.core.invoke;
    return {
      getCurrent: function () {
        return invoke('plugin:deep-link|get_current');
      },
      isRegistered: function (protocol) {
        return invoke('plugin:deep-link|is_registered', { protocol: protocol });
      },
      register: function (protocol) {
        return invoke('plugin:deep-link|register', { protocol: protocol });
      },
      unregister: function (protocol) {
        return invoke('plugin:deep-link|unregister', { protocol: protocol });
      },
      onOpenUrl: function (handler) {
        return host.event.listen('deep-link://new-url', function (event) {
          handler(event.payload);
        });
      }
    };
  })(window.__UI_HOST__);
  Object.defineProperty(window.__UI_HOST__, 'deepLink', { value: window.__UI_HOST_PLUGIN_DEEP_LINK__ });
}
)js";

// The "dialog" plug-in, published as "dialog".
constexpr std::string_view kDialogScript = R"js(if ('__UI_HOST__' in window) {
  window.__UI_HOST_PLUGIN_DIALOG__ = (function (internals) {
    'use strict';
    function withDefaults(options) {
      return typeof options === 'string' ? { title: options } : options || {};
    }
    // Question and confirmation dialogs are message dialogs with two buttons.
    function messageDialog(text, options, buttons) {
      var opts = withDefaults(options);
      return internals.invoke('plugin:dialog|message', {
        message: String(text),
        title: opts.title,
        kind: opts.kind,
        yesButtonLabel: opts.okLabel,
        noButtonLabel: opts.cancelLabel,
        buttons: buttons
      });
    }
    return {
      open: function (options) {
        return internals.invoke('plugin:dialog|open', { options: options || {} });
      },
      save: function (options) {
        return internals.invoke('plugin:dialog|save', { options: options || {} });
      },
      message: function (text, options) {
        return messageDialog(text, options, 'Ok');
      },
      ask: function (text, options) {
        return messageDialog(text, options, 'YesNo').then(function (answer) {
          return answer === 'Yes';
        });
      },
      confirm: function (text, options) {
        return messageDialog(text, options, 'OkCancel').then(function (answer) {
          return answer === 'Ok';
        });
      }
    };
  })(window.__UI_HOST_INTERNALS__);
  Object.defineProperty(window.__UI_HOST__, 'dialog', { value: window.__UI_HOST_PLUGIN_DIALOG__ });
}
)js";

// The "log" plug-in, published as "log".
constexpr std::string_view kLogScript = R"js(if ('__UI_HOST__' in window) {
  window.__UI_HOST_PLUGIN_LOG__ = (function (internals) {
    'use strict';
    var LogLevel = { Trace: 1, Debug: 2, Info: 3, Warn: 4, Error: 5 };

    // Where the page called: the frame below this script's own three
    // (callerLocation, write and the level function).
    function callerLocation() {
      var stack = new Error().stack;
      if (!stack) return undefined;
      var frames = stack.split('\n').filter(function (line) {
        return /:\d+:\d+\)?\s*$/.test(line);
      });
      var match = frames[3] && /\(?([^()\s@]+):(\d+):(\d+)\)?\s*$/.exec(frames[3]);
      return match ? { file: match[1], line: Number(match[2]) } : undefined;
    }

    function write(level, message, options) {
      var where = callerLocation();
      var opts = options || {};
      return internals.invoke('plugin:log|log', {
        level: level,
        message: message,
        location: where ? where.file + ':' + where.line : undefined,
        file: opts.file !== undefined ? opts.file : where && where.file,
        line: opts.line !== undefined ? opts.line : where && where.line,
        keyValues: opts.keyValues
      });
    }

    function listenToLog(handler) {
      var eventName = 'log://log';
      var callbackId = internals.registerCallback(function (event) {
        var payload = event.payload;
        // Text the native side coloured with escape codes is shown plain.
        var plain = String(payload.message).replace(
          /[\u001b\u009b][[\]()#;?]*(?:(?:(?:;[-a-zA-Z\d/#&.:=?%@~_]+)*|[a-zA-Z\d]+(?:;[-a-zA-Z\d/#&.:=?%@~_]*)*)?\u0007|(?:(?:\d{1,4}(?:;\d{0,4})*)?[\dA-PR-TZcf-ntqry=><~]))/g,
          ''
        );
        handler({ level: payload.level, message: plain });
      });
      return internals
        .invoke('plugin:event|listen', {
          event: eventName,
          target: { kind: 'Any' },
          handler: callbackId
        })
        .then(function (eventId) {
          return function () {
            var registry = window.__UI_HOST_EVENT_PLUGIN_INTERNALS__;
            if (registry) registry.unregisterListener(eventName, eventId);
            internals.unregisterCallback(callbackId);
            return internals.invoke('plugin:event|unlisten', { event: eventName, eventId: eventId });
          };
        });
    }

    function attachConsole() {
      return listenToLog(function (record) {
        switch (record.level) {
          case LogLevel.Trace:
            console.log(record.message);
            break;
          case LogLevel.Debug:
            console.debug(record.message);
            break;
          case LogLevel.Info:
            console.info(record.message);
            break;
          case LogLevel.Warn:
            console.warn(record.message);
            break;
          case LogLevel.Error:
            console.error(record.message);
            break;
          default:
            throw new Error('unknown log level ' + record.level);
        }
      });
    }

    return {
      LogLevel: LogLevel,
      trace: function (message, options) {
        return write(LogLevel.Trace, message, options);
      },
      debug: function (message, options) {
        return write(LogLevel.Debug, message, options);
      },
      info: function (message, options) {
        return write(LogLevel.Info, message, options);
      },
      warn: function (message, options) {
        return write(LogLevel.Warn, message, options);
      },
      error: function (message, options) {
        return write(LogLevel.Error, message, options);
      },
      attachLogger: listenToLog,
      attachConsole: attachConsole
    };
  })(window.__UI_HOST_INTERNALS__);
  Object.defineProperty(window.__UI_HOST__, 'log', { value: window.__UI_HOST_PLUGIN_LOG__ });
}
)js";

// The "notification" plug-in, published as "notification".
constexpr std::string_view kNotificationScript = R"js(if ('__UI_HOST__' in window) {
  window.__UI_HOST_PLUGIN_NOTIFICATION__ = (function (host) {
    'use strict';
    var invoke = host.core.invoke;
    var Importance = { None: 0, Min: 1, Low: 2, Default: 3, High: 4 };
    var Visibility = { Secret: -1, Private: 0, Public: 1 };

    // The web view's own notification interface answers unless it has not
    // been asked yet.
    function isPermissionGranted() {
      if (window.Notification.permission !== 'default') {
        return Promise.resolve(window.Notification.permission === 'granted');
      }
      return invoke('plugin:notification|is_permission_granted');
    }
    function requestPermission() {
      return window.Notification.requestPermission();
    }
    function sendNotification(options) {
      if (typeof options === 'string') {
        new window.Notification(options);
      } else {
        new window.Notification(options.title, options);
      }
    }
    return {
      Importance: Importance,
      Visibility: Visibility,
      isPermissionGranted: isPermissionGranted,
      requestPermission: requestPermission,
      sendNotification: sendNotification,
      registerActionTypes: function (types) {
        return invoke('plugin:notification|register_action_types', { types: types });
      },
      pending: function () {
        return invoke('plugin:notification|get_pending');
      },
      cancel: function (notifications) {
        return invoke('plugin:notification|cancel', { notifications: notifications });
      },
      cancelAll: function () {
        return invoke('plugin:notification|cancel');
      },
      active: function () {
        return invoke('plugin:notification|get_active');
      },
      removeActive: function (notifications) {
        return invoke('plugin:notification|remove_active', { notifications: notifications });
      },
      removeAllActive: function () {
        return invoke('plugin:notification|remove_active');
      },
      createChannel: function (channel) {
        return invoke('plugin:notification|create_channel', channel);
      },
      removeChannel: function (id) {
        return invoke('plugin:notification|delete_channel', { id: id });
      },
      channels: function () {
        return invoke('plugin:notification|list_channels');
      },
      onNotificationReceived: function (handler) {
        return host.core.listenToPlugin('notification', 'notification', handler);
      },
      onAction: function (handler) {
        return host.core.listenToPlugin('notification', 'actionPerformed', handler);
      }
    };
  })(window.__UI_HOST__);
  Object.defineProperty(window.__UI_HOST__, 'notification', { value: window.__UI_HOST_PLUGIN_NOTIFICATION__ });
}
)js";

// The "opener" plug-in, published as "opener".
constexpr std::string_view kOpenerScript = R"js(if ('__UI_HOST__' in window) {
  window.__UI_HOST_PLUGIN_OPENER__ = (function (invoke) {
    'use strict';
    return {
      openUrl: function (url, openWith) {
        return invoke('plugin:opener|open_url', { url: url, with: openWith });
      },
      openPath: function (path, openWith) {
        return invoke('plugin:opener|open_path', { path: path, with: openWith });
      },
      revealItemInDir: function (path) {
        return invoke('plugin:opener|reveal_item_in_dir', { path: path });
      }
    };
  })(window.__UI_HOST__.core.invoke);
  Object.defineProperty(window.__UI_HOST__, 'opener', { value: window.__UI_HOST_PLUGIN_OPENER__ });
}
)js";

// The "process" plug-in, published as "process".
constexpr std::string_view kProcessScript = R"js(if ('__UI_HOST__' in window) {
  window.__UI_HOST_PLUGIN_PROCESS__ = (function (invoke) {
    'use strict';
    return {
      exit: function (code) {
        return invoke('plugin:process|exit', { code: code === undefined ? 0 : code });
      },
      relaunch: function () {
        return invoke('plugin:process|restart');
      }
    };
  })(window.__UI_HOST__.core.invoke);
  Object.defineProperty(window.__UI_HOST__, 'process', { value: window.__UI_HOST_PLUGIN_PROCESS__ });
}
)js";

// The "updater" plug-in, published as "updater".
constexpr std::string_view kUpdaterScript = R"js(if ('__UI_HOST__' in window) {
  window.__UI_HOST_PLUGIN_UPDATER__ = (function (core) {
    'use strict';
    var invoke = core.invoke;
    function progressChannel(onEvent) {
      var channel = new core.Channel();
      if (onEvent) channel.onmessage = onEvent;
      return channel;
    }
    // An update found by a check; the native side holds it by resource id.
    function Update(metadata) {
      core.Resource.call(this, metadata.rid);
      this.available = true;
      this.currentVersion = metadata.currentVersion;
      this.version = metadata.version;
      this.date = metadata.date;
      this.body = metadata.body;
      this.rawJson = metadata.rawJson;
    }
    Update.prototype = Object.create(core.Resource.prototype);
    Update.prototype.constructor = Update;
    Update.prototype.download = function (onEvent, options) {
      var self = this;
      return invoke('plugin:updater|download', {
        onEvent: progressChannel(onEvent),
        rid: this.rid,
        headers: options && options.headers,
        timeout: options && options.timeout
      }).then(function (rid) {
        self.downloadedBytes = rid;
      });
    };
    Update.prototype.install = function () {
      if (this.downloadedBytes === undefined) return Promise.reject(new Error('the update is not downloaded'));
      var rid = this.downloadedBytes;
      this.downloadedBytes = undefined;
      return invoke('plugin:updater|install', { updateRid: this.rid, bytesRid: rid });
    };
    Update.prototype.downloadAndInstall = function (onEvent, options) {
      return invoke('plugin:updater|download_and_install', {
        onEvent: progressChannel(onEvent),
        rid: this.rid,
        headers: options && options.headers,
        timeout: options && options.timeout
      });
    };
    return {
      Update: Update,
      check: function (options) {
        return invoke('plugin:updater|check', options || {}).then(function (metadata) {
          return metadata ? new Update(metadata) : null;
        });
      }
    };
  })(window.__UI_HOST__.core);
  Object.defineProperty(window.__UI_HOST__, 'updater', { value: window.__UI_HOST_PLUGIN_UPDATER__ });
}
)js";

// There is one row per script, with core first, so running the scripts in table order keeps the
// rule that core comes before the plug-ins. Each row pairs a plug-in name and the property it
// publishes on window.__UI_HOST__ with its script text. The property is empty for core, which
// publishes the whole object. Only "deep-link" publishes under a different spelling, "deepLink".
constexpr GlobalApiScript kGlobalApiScripts[kGlobalApiScriptCount] = {
    {"core", "", kCoreScript},
    {"deep-link", "deepLink", kDeepLinkScript},
    {"dialog", "dialog", kDialogScript},
    {"log", "log", kLogScript},
    {"notification", "notification", kNotificationScript},
    {"opener", "opener", kOpenerScript},
    {"process", "process", kProcessScript},
    {"updater", "updater", kUpdaterScript},
};

}  // namespace

// The span views the static array itself, so it stays valid for the whole run and yields the
// scripts in table order.
std::span<const GlobalApiScript> global_api_scripts() { return kGlobalApiScripts; }

}  // namespace brelto::platform
