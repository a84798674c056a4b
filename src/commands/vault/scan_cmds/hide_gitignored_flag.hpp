#pragma once
// Whether lists and searches leave out what git ignores: read afresh from
// `settings.json` on every call. Only an explicit `false` turns it off; an
// unset setting and unreadable settings both mean on.

namespace brelto::commands {

bool hide_gitignored_flag();

}  // namespace brelto::commands
