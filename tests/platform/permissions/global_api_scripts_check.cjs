// Runs the global API scripts in a fake page under Node's vm and checks what
// the page relies on: the plug-in texts stand down without the global API
// object, publish read-only hidden properties with it, and call the command
// keys and listen for the events they should.
// Usage: node global_api_scripts_check.cjs <global_api_dump executable>
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const vm = require('node:vm');

const scripts = JSON.parse(execFileSync(process.argv[2], { encoding: 'utf8' }));
assert.equal(scripts.length, 8);
const byName = Object.fromEntries(scripts.map((s) => [s.name, s]));

// A page: `window` is the global object; the bridge records every call.
function makePage(options = {}) {
  const calls = [];
  const callbacks = new Map();
  let nextCallback = 1;
  const replies = options.replies || {};
  const internals = {
    invoke(cmd, args) {
      calls.push({ cmd, args });
      const reply = replies[cmd];
      return Promise.resolve(typeof reply === 'function' ? reply(args) : reply);
    },
    registerCallback(fn) {
      const id = nextCallback++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };
  class Notification {
    constructor(title, opts) {
      Notification.shown.push({ title, opts });
    }
    static requestPermission() {
      return Promise.resolve('granted');
    }
  }
  Notification.shown = [];
  Notification.permission = options.permission || 'default';
  const sandbox = { __UI_HOST_INTERNALS__: internals, Notification, console, Promise, Error };
  sandbox.window = sandbox;
  const context = vm.createContext(sandbox);
  return {
    context,
    calls,
    callbacks,
    run(name) {
      vm.runInContext(byName[name].text, context, { filename: name + '.js' });
    },
    eval(code, filename) {
      return vm.runInContext(code, context, filename ? { filename } : undefined);
    },
  };
}

const plugins = scripts.slice(1);

async function main() {
  for (const script of scripts) {
    assert.ok(/^[\x00-\x7f]*$/.test(script.text), script.name + ' is ASCII');
    assert.ok(script.text.endsWith('\n'), script.name + ' ends with a line feed');
  }

  // Without the core, a plug-in text does nothing at all.
  for (const plugin of plugins) {
    const page = makePage();
    const before = Object.getOwnPropertyNames(page.context).sort();
    page.run(plugin.name);
    assert.deepEqual(Object.getOwnPropertyNames(page.context).sort(), before, plugin.name + ' left a trace');
    assert.equal(page.calls.length, 0);
  }

  // With the core first, every plug-in is published, hidden and read-only.
  const page = makePage({
    replies: {
      'plugin:event|listen': 41,
      'plugin:updater|check': { rid: 9, currentVersion: '0.2.2', version: '0.3.0' },
      'plugin:updater|download': 12,
      'plugin:notification|is_permission_granted': true,
    },
  });
  for (const script of scripts) page.run(script.name);
  const api = page.eval('window.__UI_HOST__');
  assert.ok(api, 'the global API object exists');
  assert.equal(page.eval('window.__UI_HOST_GLOBAL_API__'), api);
  assert.deepEqual(Object.keys(api), [
    'app', 'core', 'dpi', 'event', 'image', 'menu', 'mocks', 'path', 'tray', 'webview', 'webviewWindow', 'window',
  ]);
  for (const plugin of plugins) {
    const property = plugin.property;
    assert.ok(api[property], property + ' is published');
    assert.equal(api.propertyIsEnumerable(property), false, property + ' is hidden');
    const global = page.eval('window.__UI_HOST_PLUGIN_' + plugin.name.toUpperCase().replace('-', '_') + '__');
    assert.equal(api[property], global, property + ' keeps its own global');
    assert.throws(() => page.eval('"use strict"; window.__UI_HOST__.' + property + ' = 1;'), { name: 'TypeError' });
    assert.throws(() => page.eval('"use strict"; delete window.__UI_HOST__.' + property + ';'), { name: 'TypeError' });
    assert.equal(api[property], global, property + ' survives');
  }

  const seen = async (fn) => {
    page.calls.length = 0;
    await fn();
    return page.calls.map((c) => c.cmd);
  };

  assert.deepEqual(
    await seen(async () => {
      await api.deepLink.getCurrent();
      await api.deepLink.isRegistered('brelto');
      await api.deepLink.register('brelto');
      await api.deepLink.unregister('brelto');
    }),
    ['plugin:deep-link|get_current', 'plugin:deep-link|is_registered', 'plugin:deep-link|register',
     'plugin:deep-link|unregister'],
  );
  await seen(() => api.deepLink.onOpenUrl(() => {}));
  assert.equal(page.calls[0].cmd, 'plugin:event|listen');
  assert.equal(page.calls[0].args.event, 'deep-link://new-url');

  const dialogCalls = await seen(async () => {
    await api.dialog.open({ directory: true });
    await api.dialog.save({});
    await api.dialog.message('hello');
    await api.dialog.ask('sure?');
    await api.dialog.confirm('really?');
  });
  assert.deepEqual(dialogCalls, ['plugin:dialog|open', 'plugin:dialog|save', 'plugin:dialog|message',
                                 'plugin:dialog|message', 'plugin:dialog|message']);
  assert.notEqual(page.calls[3].args.buttons, page.calls[2].args.buttons, 'a question has two buttons');

  assert.deepEqual(await seen(() => page.eval("window.__UI_HOST__.log.info('a line')", 'page.js')),
                   ['plugin:log|log']);
  assert.equal(page.calls[0].args.message, 'a line');
  // The record names where the page logged, not the log script itself.
  assert.equal(page.calls[0].args.file, 'page.js');
  assert.equal(page.calls[0].args.line, 1);
  let stop;
  assert.deepEqual(await seen(async () => { stop = await api.log.attachLogger(() => {}); }), ['plugin:event|listen']);
  assert.equal(page.calls[0].args.event, 'log://log');
  assert.deepEqual(await seen(() => stop()), ['plugin:event|unlisten']);

  const notificationCalls = await seen(async () => {
    await api.notification.active();
    await api.notification.cancel([1]);
    await api.notification.channels();
    await api.notification.createChannel({ id: 'c', name: 'c' });
    await api.notification.isPermissionGranted();
    await api.notification.pending();
    await api.notification.registerActionTypes([]);
    await api.notification.removeActive([]);
    await api.notification.removeChannel('c');
  });
  assert.deepEqual(notificationCalls, [
    'plugin:notification|get_active', 'plugin:notification|cancel', 'plugin:notification|list_channels',
    'plugin:notification|create_channel', 'plugin:notification|is_permission_granted',
    'plugin:notification|get_pending', 'plugin:notification|register_action_types',
    'plugin:notification|remove_active', 'plugin:notification|delete_channel',
  ]);
  let listener;
  assert.deepEqual(await seen(async () => { listener = await api.notification.onAction(() => {}); }),
                   ['plugin:notification|register_listener']);
  assert.equal(page.calls[0].args.event, 'actionPerformed');
  await seen(() => api.notification.onNotificationReceived(() => {}));
  assert.equal(page.calls[0].args.event, 'notification');
  assert.deepEqual(await seen(() => listener.unregister()), ['plugin:notification|remove_listener']);
  // Once the web view's interface has an answer, the native side is not asked.
  const granted = makePage({ permission: 'granted' });
  for (const script of scripts) granted.run(script.name);
  assert.equal(await granted.eval('window.__UI_HOST__.notification.isPermissionGranted()'), true);
  assert.equal(granted.calls.length, 0);

  assert.deepEqual(
    await seen(async () => {
      await api.opener.openPath('/tmp');
      await api.opener.openUrl('https://example.com');
      await api.opener.revealItemInDir('/tmp/x');
    }),
    ['plugin:opener|open_path', 'plugin:opener|open_url', 'plugin:opener|reveal_item_in_dir'],
  );
  assert.deepEqual(
    await seen(async () => {
      await api.process.exit(3);
      await api.process.relaunch();
    }),
    ['plugin:process|exit', 'plugin:process|restart'],
  );
  assert.equal(page.calls[0].args.code, 3);
  let update;
  const updaterCalls = await seen(async () => {
    update = await api.updater.check();
    await update.download(() => {});
    await update.install();
    await update.downloadAndInstall(() => {});
  });
  assert.deepEqual(updaterCalls, ['plugin:updater|check', 'plugin:updater|download', 'plugin:updater|install',
                                  'plugin:updater|download_and_install']);
  assert.equal(update.version, '0.3.0');

  // The core's own namespaces call the framework's command keys.
  assert.deepEqual(
    await seen(async () => {
      await api.app.getVersion();
      await api.app.getUiHostVersion();
      await api.event.emit('e', 1);
      await api.window.getCurrentWindow().setTitle('t');
      await api.path.join('a', 'b');
    }),
    ['plugin:app|version', 'plugin:app|ui_host_version', 'plugin:event|emit', 'plugin:window|set_title',
     'plugin:path|join'],
  );
  console.log('global API scripts: all checks passed');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
