#pragma once

namespace host {

// What an empty COMSPEC means to a program.
enum class EmptyComspec {
  NamesOurs,  // as if unset: our interpreter is named
  NamesNone,  // no interpreter: COMSPEC is taken out, so every command fails as without one
};

// Settles COMSPEC once at start, for the whole run:
// - unset (or empty, by `empty`): names our interpreter `dircmd`, found beside the running
//   executable when installed, or in the build tree's interpreter/ directory;
// - a relative path (after the blanks the runtime skips) is made absolute against the
//   directory the program was started in, and a bare name is looked for on PATH first, as a
//   shell would find it. Otherwise every command would run the file of that name in whatever
//   directory the program has changed to, which a file planted there could take over;
// - an absolute path is kept as it is.
void NameOurInterpreter(EmptyComspec empty = EmptyComspec::NamesOurs);

}  // namespace host
