#include "menu/app_command_manifest.hpp"

namespace brelto::menu {

// The shared app command manifest, as the page carries it too.
const std::string_view kAppCommandManifestText = R"manifest({
  "commands": {
    "appSettings": {
      "id": "app-settings",
      "route": {
        "kind": "handler",
        "handler": "onOpenSettings"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+,",
        "combo": "command-or-ctrl",
        "key": ",",
        "display": "Ctrl+,",
        "requiresManualNativeAcceleratorQa": true
      }
    },
    "appCheckForUpdates": {
      "id": "app-check-for-updates",
      "route": {
        "kind": "handler",
        "handler": "onCheckForUpdates"
      },
      "menuOwned": true
    },
    "appOpenShortcutHelp": {
      "id": "app-open-shortcut-help",
      "route": {
        "kind": "handler",
        "handler": "onOpenShortcutHelp"
      },
      "menuOwned": false,
      "shortcut": {
        "accelerator": "CmdOrCtrl+/",
        "combo": "command-or-ctrl",
        "key": "/",
        "code": "Slash",
        "aliases": [
          "F1"
        ],
        "display": "Ctrl+/"
      }
    },
    "fileNewNote": {
      "id": "file-new-note",
      "route": {
        "kind": "handler",
        "handler": "onCreateNote"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+N",
        "combo": "command-or-ctrl",
        "key": "n",
        "code": "KeyN",
        "display": "Ctrl+N",
        "requiresManualNativeAcceleratorQa": true
      }
    },
    "fileQuickOpen": {
      "id": "file-quick-open",
      "route": {
        "kind": "handler",
        "handler": "onQuickOpen"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+P",
        "combo": "command-or-ctrl",
        "key": "p",
        "code": "KeyP",
        "aliases": [
          "o"
        ],
        "display": "Ctrl+P / Ctrl+O",
        "requiresManualNativeAcceleratorQa": true
      }
    },
    "fileSave": {
      "id": "file-save",
      "route": {
        "kind": "handler",
        "handler": "onSave"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+S",
        "combo": "command-or-ctrl",
        "key": "s",
        "code": "KeyS",
        "display": "Ctrl+S",
        "requiresManualNativeAcceleratorQa": true
      }
    },
    "editUndo": {
      "id": "edit-undo",
      "route": {
        "kind": "handler",
        "handler": "onUndo"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Z",
        "combo": "command-or-ctrl",
        "key": "z",
        "code": "KeyZ",
        "display": "Ctrl+Z",
        "requiresManualNativeAcceleratorQa": true
      },
      "preferredShortcutQaMode": "renderer-shortcut-event"
    },
    "editRedo": {
      "id": "edit-redo",
      "route": {
        "kind": "handler",
        "handler": "onRedo"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Shift+Z",
        "combo": "command-or-ctrl-shift",
        "key": "z",
        "code": "KeyZ",
        "display": "Ctrl+Shift+Z",
        "requiresManualNativeAcceleratorQa": true
      },
      "preferredShortcutQaMode": "renderer-shortcut-event"
    },
    "editFindInNote": {
      "id": "edit-find-in-note",
      "route": {
        "kind": "handler",
        "handler": "onFindInNote"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+F",
        "combo": "command-or-ctrl",
        "key": "f",
        "code": "KeyF",
        "display": "Ctrl+F",
        "requiresManualNativeAcceleratorQa": true
      },
      "preferredShortcutQaMode": "renderer-shortcut-event"
    },
    "editReplaceInNote": {
      "id": "edit-replace-in-note",
      "route": {
        "kind": "handler",
        "handler": "onReplaceInNote"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+H",
        "combo": "command-or-ctrl",
        "key": "h",
        "code": "KeyH",
        "display": "Ctrl+H",
        "requiresManualNativeAcceleratorQa": true
      },
      "preferredShortcutQaMode": "renderer-shortcut-event"
    },
    "editFindInVault": {
      "id": "edit-find-in-vault",
      "route": {
        "kind": "handler",
        "handler": "onSearch"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Shift+F",
        "combo": "command-or-ctrl-shift",
        "key": "f",
        "code": "KeyF",
        "display": "Ctrl+Shift+F",
        "requiresManualNativeAcceleratorQa": true
      }
    },
    "editPastePlainText": {
      "id": "edit-paste-plain-text",
      "route": {
        "kind": "handler",
        "handler": "onPastePlainText"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Shift+V",
        "combo": "command-or-ctrl-shift",
        "key": "v",
        "code": "KeyV",
        "display": "Ctrl+Shift+V",
        "requiresManualNativeAcceleratorQa": true
      }
    },
    "editToggleRawEditor": {
      "id": "edit-toggle-raw-editor",
      "route": {
        "kind": "handler",
        "handler": "onToggleRawEditor"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+\\",
        "combo": "command-or-ctrl",
        "key": "\\",
        "code": "Backslash",
        "display": "Ctrl+\\",
        "macosAlternateEvents": [
          {
            "key": "\\",
            "altKey": true,
            "ctrlKey": false,
            "metaKey": true,
            "shiftKey": true
          }
        ]
      }
    },
    "editToggleDiff": {
      "id": "edit-toggle-diff",
      "route": {
        "kind": "handler",
        "handler": "onToggleDiff"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Shift+D",
        "combo": "command-or-ctrl-shift",
        "key": "d",
        "code": "KeyD",
        "display": "Ctrl+Shift+D"
      }
    },
    "viewEditorOnly": {
      "id": "view-editor-only",
      "route": {
        "kind": "view-mode",
        "value": "editor-only"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+1",
        "combo": "command-or-ctrl",
        "key": "1",
        "display": "Ctrl+1"
      }
    },
    "viewEditorList": {
      "id": "view-editor-list",
      "route": {
        "kind": "view-mode",
        "value": "editor-list"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+2",
        "combo": "command-or-ctrl",
        "key": "2",
        "display": "Ctrl+2"
      }
    },
    "viewAll": {
      "id": "view-all",
      "route": {
        "kind": "view-mode",
        "value": "all"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+3",
        "combo": "command-or-ctrl",
        "key": "3",
        "display": "Ctrl+3"
      }
    },
    "viewToggleProperties": {
      "id": "view-toggle-properties",
      "route": {
        "kind": "handler",
        "handler": "onToggleInspector"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Shift+I",
        "combo": "command-or-ctrl-shift",
        "key": "i",
        "code": "KeyI",
        "display": "Ctrl+Shift+I"
      },
      "preferredShortcutQaMode": "renderer-shortcut-event"
    },
    "viewToggleAiChat": {
      "id": "view-toggle-ai-chat",
      "route": {
        "kind": "handler",
        "handler": "onToggleAIChat"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Shift+L",
        "combo": "command-or-ctrl-shift",
        "key": "l",
        "code": "KeyL",
        "display": "Ctrl+Shift+L",
        "requiresManualNativeAcceleratorQa": true
      }
    },
    "viewToggleTableOfContents": {
      "id": "view-toggle-table-of-contents",
      "route": {
        "kind": "handler",
        "handler": "onToggleTableOfContents"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Shift+T",
        "combo": "command-or-ctrl-shift",
        "key": "t",
        "code": "KeyT",
        "display": "Ctrl+Shift+T",
        "requiresManualNativeAcceleratorQa": true
      }
    },
    "viewToggleBacklinks": {
      "id": "view-toggle-backlinks",
      "route": {
        "kind": "handler",
        "handler": "onToggleBacklinks"
      },
      "menuOwned": true
    },
    "viewCommandPalette": {
      "id": "view-command-palette",
      "route": {
        "kind": "handler",
        "handler": "onCommandPalette"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+K",
        "combo": "command-or-ctrl",
        "key": "k",
        "code": "KeyK",
        "display": "Ctrl+K",
        "requiresManualNativeAcceleratorQa": true
      }
    },
    "viewZoomIn": {
      "id": "view-zoom-in",
      "route": {
        "kind": "handler",
        "handler": "onZoomIn"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+=",
        "combo": "command-or-ctrl",
        "key": "=",
        "aliases": [
          "+"
        ],
        "display": "Ctrl+="
      }
    },
    "viewZoomOut": {
      "id": "view-zoom-out",
      "route": {
        "kind": "handler",
        "handler": "onZoomOut"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+-",
        "combo": "command-or-ctrl",
        "key": "-",
        "display": "Ctrl+-"
      }
    },
    "viewZoomReset": {
      "id": "view-zoom-reset",
      "route": {
        "kind": "handler",
        "handler": "onZoomReset"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+0",
        "combo": "command-or-ctrl",
        "key": "0",
        "display": "Ctrl+0"
      }
    },
    "goAllNotes": {
      "id": "go-all-notes",
      "route": {
        "kind": "filter",
        "value": "all"
      },
      "menuOwned": true
    },
    "goChanges": {
      "id": "go-changes",
      "route": {
        "kind": "filter",
        "value": "changes"
      },
      "menuOwned": true
    },
    "goInbox": {
      "id": "go-inbox",
      "route": {
        "kind": "filter",
        "value": "inbox"
      },
      "menuOwned": true
    },
    "noteToggleOrganized": {
      "id": "note-toggle-organized",
      "route": {
        "kind": "active-tab-handler",
        "handler": "onToggleOrganized"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Shift+E",
        "combo": "command-or-ctrl-shift",
        "key": "e",
        "code": "KeyE",
        "display": "Ctrl+Shift+E",
        "requiresManualNativeAcceleratorQa": true
      }
    },
    "noteToggleFavorite": {
      "id": "note-toggle-favorite",
      "route": {
        "kind": "active-tab-handler",
        "handler": "onToggleFavorite"
      },
      "menuOwned": false,
      "shortcut": {
        "accelerator": "CmdOrCtrl+D",
        "combo": "command-or-ctrl",
        "key": "d",
        "code": "KeyD",
        "display": "Ctrl+D",
        "requiresManualNativeAcceleratorQa": true
      }
    },
    "noteArchive": {
      "id": "note-archive",
      "route": {
        "kind": "active-tab-handler",
        "handler": "onArchiveNote"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Shift+A",
        "combo": "command-or-ctrl-shift",
        "key": "a",
        "code": "KeyA",
        "display": "Ctrl+Shift+A"
      }
    },
    "noteDelete": {
      "id": "note-delete",
      "route": {
        "kind": "active-tab-handler",
        "handler": "onDeleteNote"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Backspace",
        "combo": "command-or-ctrl",
        "key": "Backspace",
        "aliases": [
          "Delete"
        ],
        "display": "Ctrl+Backspace"
      }
    },
    "noteOpenInNewWindow": {
      "id": "note-open-in-new-window",
      "route": {
        "kind": "handler",
        "handler": "onOpenInNewWindow"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Shift+O",
        "combo": "command-or-ctrl-shift",
        "key": "o",
        "code": "KeyO",
        "display": "Ctrl+Shift+O"
      }
    },
    "noteExportPdf": {
      "id": "note-export-pdf",
      "route": {
        "kind": "handler",
        "handler": "onExportNote"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Shift+P",
        "combo": "command-or-ctrl-shift",
        "key": "p",
        "code": "KeyP",
        "display": "Ctrl+Shift+P"
      }
    },
    "vaultImportDocuments": {
      "id": "vault-import-documents",
      "route": {
        "kind": "handler",
        "handler": "onImportDocuments"
      },
      "menuOwned": true
    },
    "noteImportDocument": {
      "id": "note-import-document",
      "route": {
        "kind": "handler",
        "handler": "onImportDocument"
      },
      "menuOwned": false
    },
    "noteRename": {
      "id": "note-rename",
      "route": {
        "kind": "active-tab-handler",
        "handler": "onRenameNote"
      },
      "menuOwned": false,
      "shortcut": {
        "accelerator": "F2",
        "combo": "bare-key",
        "key": "F2",
        "code": "F2",
        "display": "F2"
      }
    },
    "vaultOpen": {
      "id": "vault-open",
      "route": {
        "kind": "handler",
        "handler": "onOpenVault"
      },
      "menuOwned": true
    },
    "vaultOpenInNewWindow": {
      "id": "vault-open-in-new-window",
      "route": {
        "kind": "handler",
        "handler": "onOpenVaultInNewWindow"
      },
      "menuOwned": true
    },
    "vaultRemove": {
      "id": "vault-remove",
      "route": {
        "kind": "handler",
        "handler": "onRemoveActiveVault"
      },
      "menuOwned": true
    },
    "vaultRestoreGettingStarted": {
      "id": "vault-restore-getting-started",
      "route": {
        "kind": "handler",
        "handler": "onRestoreGettingStarted"
      },
      "menuOwned": true
    },
    "vaultAddRemote": {
      "id": "vault-add-remote",
      "route": {
        "kind": "handler",
        "handler": "onAddRemote"
      },
      "menuOwned": true
    },
    "vaultCommitPush": {
      "id": "vault-commit-push",
      "route": {
        "kind": "handler",
        "handler": "onCommitPush"
      },
      "menuOwned": true
    },
    "vaultPull": {
      "id": "vault-pull",
      "route": {
        "kind": "handler",
        "handler": "onPull"
      },
      "menuOwned": true
    },
    "vaultResolveConflicts": {
      "id": "vault-resolve-conflicts",
      "route": {
        "kind": "handler",
        "handler": "onResolveConflicts"
      },
      "menuOwned": true
    },
    "vaultViewChanges": {
      "id": "vault-view-changes",
      "route": {
        "kind": "handler",
        "handler": "onViewChanges"
      },
      "menuOwned": true,
      "shortcut": {
        "accelerator": "CmdOrCtrl+Shift+G",
        "combo": "command-or-ctrl-shift",
        "key": "g",
        "code": "KeyG",
        "display": "Ctrl+Shift+G"
      }
    },
    "vaultInstallMcp": {
      "id": "vault-install-mcp",
      "route": {
        "kind": "handler",
        "handler": "onInstallMcp"
      },
      "menuOwned": true
    },
    "vaultReload": {
      "id": "vault-reload",
      "route": {
        "kind": "handler",
        "handler": "onReloadVault"
      },
      "menuOwned": true
    },
    "vaultRepair": {
      "id": "vault-repair",
      "route": {
        "kind": "handler",
        "handler": "onRepairVault"
      },
      "menuOwned": true
    },
    "vaultCleanupAttachments": {
      "id": "vault-cleanup-attachments",
      "route": {
        "kind": "handler",
        "handler": "onCleanupAttachments"
      },
      "menuOwned": true
    }
  },
  "menus": [
    {
      "label": "File",
      "items": [
        {
          "kind": "command",
          "command": "fileNewNote",
          "label": "New Note"
        },
        {
          "kind": "command",
          "command": "fileQuickOpen",
          "label": "Quick Open"
        },
        {
          "kind": "separator"
        },
        {
          "kind": "command",
          "command": "fileSave",
          "label": "Save"
        }
      ]
    },
    {
      "label": "Edit",
      "items": [
        {
          "kind": "command",
          "command": "editUndo",
          "label": "Undo"
        },
        {
          "kind": "command",
          "command": "editRedo",
          "label": "Redo"
        },
        {
          "kind": "separator"
        },
        {
          "kind": "command",
          "command": "editPastePlainText",
          "label": "Paste without Formatting"
        },
        {
          "kind": "separator"
        },
        {
          "kind": "command",
          "command": "editFindInNote",
          "label": "Find in Document",
          "enabled": false
        },
        {
          "kind": "command",
          "command": "editReplaceInNote",
          "label": "Replace in Document",
          "enabled": false
        },
        {
          "kind": "command",
          "command": "editFindInVault",
          "label": "Find in Vault"
        },
        {
          "kind": "command",
          "command": "editToggleDiff",
          "label": "Toggle Diff Mode"
        }
      ]
    },
    {
      "label": "View",
      "items": [
        {
          "kind": "command",
          "command": "viewEditorOnly",
          "label": "Immersive Editing"
        },
        {
          "kind": "command",
          "command": "viewEditorList",
          "label": "Editor + Sidebar"
        },
        {
          "kind": "command",
          "command": "viewAll",
          "label": "All Panels"
        },
        {
          "kind": "separator"
        },
        {
          "kind": "command",
          "command": "viewToggleProperties",
          "label": "Toggle Properties Panel",
          "accelerator": null
        },
        {
          "kind": "command",
          "command": "viewToggleAiChat",
          "label": "Toggle AI Panel"
        },
        {
          "kind": "separator"
        },
        {
          "kind": "command",
          "command": "viewZoomIn",
          "label": "Zoom In"
        },
        {
          "kind": "command",
          "command": "viewZoomOut",
          "label": "Zoom Out"
        },
        {
          "kind": "command",
          "command": "viewZoomReset",
          "label": "Actual Size"
        },
        {
          "kind": "separator"
        },
        {
          "kind": "command",
          "command": "viewCommandPalette",
          "label": "Command Palette"
        }
      ]
    },
    {
      "label": "Go",
      "items": [
        {
          "kind": "command",
          "command": "goAllNotes",
          "label": "All Notes"
        },
        {
          "kind": "command",
          "command": "goChanges",
          "label": "Changes"
        },
        {
          "kind": "command",
          "command": "goInbox",
          "label": "Inbox"
        }
      ]
    },
    {
      "label": "Note",
      "items": [
        {
          "kind": "command",
          "command": "noteToggleOrganized",
          "label": "Toggle Organized"
        },
        {
          "kind": "command",
          "command": "noteArchive",
          "label": "Archive Note"
        },
        {
          "kind": "command",
          "command": "noteDelete",
          "label": "Delete Note"
        },
        {
          "kind": "separator"
        },
        {
          "kind": "command",
          "command": "noteOpenInNewWindow",
          "label": "Open in New Window"
        },
        {
          "kind": "command",
          "command": "vaultImportDocuments",
          "label": "Import Documents..."
        },
        {
          "kind": "command",
          "command": "noteExportPdf",
          "label": "Export Note..."
        },
        {
          "kind": "separator"
        },
        {
          "kind": "command",
          "command": "editToggleRawEditor",
          "label": "Toggle Source Editor"
        },
        {
          "kind": "command",
          "command": "viewToggleTableOfContents",
          "label": "Toggle Table of Contents"
        },
        {
          "kind": "command",
          "command": "viewToggleBacklinks",
          "label": "Toggle Backlinks"
        }
      ]
    },
    {
      "label": "Vault",
      "items": [
        {
          "kind": "command",
          "command": "vaultOpen",
          "label": "Open Vault"
        },
        {
          "kind": "command",
          "command": "vaultOpenInNewWindow",
          "label": "Open in New Window"
        },
        {
          "kind": "command",
          "command": "vaultRemove",
          "label": "Remove Vault from List"
        },
        {
          "kind": "command",
          "command": "vaultRestoreGettingStarted",
          "label": "Restore Getting Started"
        },
        {
          "kind": "separator"
        },
        {
          "kind": "command",
          "command": "vaultAddRemote",
          "label": "Add Remote",
          "enabled": false
        },
        {
          "kind": "command",
          "command": "vaultCommitPush",
          "label": "Commit & Push"
        },
        {
          "kind": "command",
          "command": "vaultPull",
          "label": "Pull from Remote"
        },
        {
          "kind": "command",
          "command": "vaultResolveConflicts",
          "label": "Resolve Conflicts",
          "enabled": false
        },
        {
          "kind": "command",
          "command": "vaultViewChanges",
          "label": "View Pending Changes"
        },
        {
          "kind": "separator"
        },
        {
          "kind": "command",
          "command": "vaultReload",
          "label": "Refresh Workspace"
        },
        {
          "kind": "command",
          "command": "vaultRepair",
          "label": "Repair Vault"
        },
        {
          "kind": "command",
          "command": "vaultCleanupAttachments",
          "label": "Clean Up Unused Attachments"
        },
        {
          "kind": "command",
          "command": "vaultInstallMcp",
          "label": "Set Up External AI Tools"
        }
      ]
    }
  ],
  "appMenu": [
    {
      "kind": "command",
      "command": "appCheckForUpdates",
      "label": "Check for Updates..."
    },
    {
      "kind": "separator"
    },
    {
      "kind": "command",
      "command": "appSettings",
      "label": "Settings..."
    }
  ],
  "menuStateGroups": {
    "noteDependent": [
      {
        "command": "fileSave"
      },
      {
        "command": "noteToggleOrganized"
      },
      {
        "command": "noteArchive"
      },
      {
        "command": "noteDelete"
      },
      {
        "command": "editToggleRawEditor"
      },
      {
        "command": "editToggleDiff"
      },
      {
        "command": "viewToggleTableOfContents"
      },
      {
        "command": "viewToggleBacklinks"
      },
      {
        "command": "noteOpenInNewWindow"
      },
      {
        "command": "noteExportPdf"
      }
    ],
    "editorFindDependent": [
      {
        "command": "editFindInNote"
      },
      {
        "command": "editReplaceInNote"
      }
    ],
    "gitCommitDependent": [
      {
        "command": "vaultCommitPush"
      }
    ],
    "gitConflictDependent": [
      {
        "command": "vaultResolveConflicts"
      }
    ],
    "gitNoRemoteDependent": [
      {
        "command": "vaultAddRemote"
      }
    ]
  }
}
)manifest";

}  // namespace brelto::menu
