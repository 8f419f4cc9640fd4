// dircmd: a command interpreter with DOS commands and paths for the host's files.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "dirmgr_version.h"
#include "host/dospath.h"
#include "interpreter/commands.h"
#include "interpreter/output.h"
#include "interpreter/prompt.h"
#include "interpreter/run.h"
#include "interpreter/select.h"
#include "interpreter/signals.h"

namespace {

// Out().lines() cuts this at each \n and adds the line end that suits standard output, so the text
// holds bare LF and needs none after its last line. Several paragraphs describe rules kept
// elsewhere: the one on questions is AskKey reading standard input, the one on messages follows
// ErrorText. A change there needs one here.
const char kUsage[] =
    "dircmd: a command interpreter with DOS commands on the host's files.\n"
    "\n"
    "DIRCMD [/C line]\n"
    "DIRCMD --help | --version\n"
    "\n"
    "  /C line  carries out the line and ends; the exit status is 0 when every part\n"
    "           of it succeeded, 1 otherwise. Without /C, lines are read from a\n"
    "           prompt until EXIT.\n"
    "  /?, --help  shows this text; --version shows the version.\n"
    "\n"
    "At the prompt Left, Right, Home, End, Backspace and Delete edit the line, Up and\n"
    "Down bring back the lines typed before, F3 the last one from the cursor's column\n"
    "on, Escape clears the line and Ctrl+C drops it; Ctrl+D on an empty line ends.\n"
    "ECHO OFF hides the prompt and ECHO ON shows it again.\n"
    "\n"
    "Commands: CD (CHDIR), CLS, COPY, DEL (ERASE), DIR, ECHO, EXIT, MD (MKDIR), MORE,\n"
    "RD (RMDIR), REN (RENAME), TREE, TYPE, VER. Any other word runs the host program of\n"
    "that name found on PATH (without regard to case when no exact name exists), with\n"
    "no shell in between. COMMAND /? tells about each command.\n"
    "\n"
    "Lines: command | command  pipes output to the next command;  > file  writes to a\n"
    "file (put in place when the command ends),  >> file  appends,  < file  reads.\n"
    "\"Double quotes\" keep blanks inside a name. NUL is the null device and CON the\n"
    "console, in any directory, unless a file or directory of that name exists there:\n"
    "then it is that file or directory. MD makes none of the device names DOS keeps\n"
    "(CON, PRN, AUX, NUL, CLOCK$, COM1-COM9, LPT1-LPT9). Lines end in CR LF on a\n"
    "terminal, in LF into a pipe or a file; TYPE copies bytes as they are.\n"
    "A question (Overwrite, Are you sure) takes its answer from standard input when\n"
    "that is no terminal: the first character of its next line that is not empty.\n"
    "\n"
    "Paths: \\ and / separate directories. C: is the host's root directory, C: alone\n"
    "the current directory; A: and B: are drives without a disk. A name that does not\n"
    "exist exactly is found without regard to case; of several such names the first\n"
    "in byte order is taken. Nothing else is changed: a trailing blank is part of\n"
    "the name.\n"
    "\n"
    "Wildcards, on whole long names and without regard to case:\n"
    "  *     any run of characters, also none     ?    exactly one character\n"
    "  *.*   every name (so is *)                 *.TXT  names ending in .TXT\n"
    "  NAME.*  also finds NAME without extension  *.     names without a dot\n"
    "A name that begins with a dot is a hidden file: a mask finds it only when the\n"
    "mask begins with a dot too (.*), so DEL *.* and COPY *.* leave it alone and DIR\n"
    "does not list it; DIR /A lists hidden files too. A name given in full is found.\n"
    "\n"
    "Read-only files: a file is read-only when its owner may not write it (chmod u-w,\n"
    "which holds for root too) or the user may not. DEL keeps it, says \"Access\n"
    "denied - NAME\" and goes on with the other files; COPY, > and >> do not write\n"
    "it (\"Access denied\"); REN may rename it, as DOS let it.\n"
    "\n"
    "Messages: a file or directory the user may not read, write or enter is \"Access\n"
    "denied\" in every command; a missing one \"File not found\" or \"Path not found\"\n"
    "(\"Invalid directory\" for CD, \"Invalid path\" for TREE).\n"
    "\n"
    "Switches follow a command, a path or a closing quote, as DIR/W, DIR C:\\TMP/W or\n"
    "DIR \"My Files\"/W.\n"
    "\n"
    "Blanks without quotes: DIR, TYPE, DEL, CD, MD, RD and TREE take words that are\n"
    "too many for them (for TYPE: of which one names nothing) as one path when,\n"
    "joined by the blanks between them, they name an existing file or directory, or\n"
    "an existing directory and a last name without blanks: DIR My Files\\*/W. Any\n"
    "other such line is \"Too many parameters\". COPY and REN need the quotes.\n"
    "\n"
    "Device failures (a write-protected file system, a drive not ready, a read or\n"
    "write fault) ask Abort, Retry, Fail?. When DIRMGR_CHANNEL names an open file\n"
    "descriptor they are reported there instead, as 'C' and the code byte (0 write\n"
    "protect, 2 not ready, 10 write fault, 11 read fault), and the operation fails;\n"
    "a 'K' is written there whenever the interpreter waits for a key.";

// `letter` must be upper case; the lower-case form is computed from it ('C' is 67, 67 - 65 + 97 =
// 99, 'c'). Only two characters are compared, so "/CDIR" matches as well and its tail is left to
// the caller. An empty argument fails at arg[0], before arg[1] is read.
bool IsSwitch(const char* arg, char letter) {
  return arg[0] == '/' && (arg[1] == letter || arg[1] == letter - 'A' + 'a');
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before every branch, so that the prompt and a /C line both run with the handlers in
  // place.
  dircmd::InstallSignalHandlers();
  // Returning here also guards what follows: from now on argv[1] exists.
  if (argc < 2) return dircmd::Interactive();
  if (std::strcmp(argv[1], "--version") == 0) {
    dircmd::Out().line("dircmd " DIRMGR_VERSION);
    dircmd::Out().flush();
    // Asked only after the flush: a short text just sits in the buffer until then, so a full disk
    // or a closed pipe would not have shown yet.
    return dircmd::Out().broken() ? 1 : 0;
  }
  if (std::strcmp(argv[1], "/?") == 0 || std::strcmp(argv[1], "--help") == 0) {
    dircmd::Out().lines(kUsage);
    dircmd::Out().flush();
    return dircmd::Out().broken() ? 1 : 0;
  }
  // --version, /? and --help were matched whole and in exact case above; of the rest only /C or /c
  // goes on, and anything else ends with status 1 before a command is run.
  if (!IsSwitch(argv[1], 'C')) {
    // The argument is shown through Message, which turns control bytes into ?, so an odd argument
    // cannot disturb the terminal.
    dircmd::Message(std::string("Invalid switch - ") + argv[1]);
    return 1;
  }
  // The tail may come as one argument ("/C DIR") or split ("/C" "DIR"): the line is what
  // follows "/C" and one blank, then the further arguments joined by blanks.
  std::string line = argv[1] + 2;
  // Just one blank goes: "/C  DIR" with two keeps the second as part of the line.
  if (!line.empty() && line[0] == ' ') line.erase(0, 1);
  for (int i = 2; i < argc; ++i) {
    // For "/C" "DIR" "/W" the line is empty at i = 2, so DIR is added without a blank, then " /W"
    // gives "DIR /W". For "/CDIR" "/W" the line already holds DIR and the blank comes at i = 2.
    // Quotes are not put back: an argument with a blank inside reads as two words unless it
    // carries quotes of its own.
    if (i > 2 || !line.empty()) line += ' ';
    line += argv[i];
  }
  int status = dircmd::RunLine(line);
  // Output has no destructor that writes its buffer, so text still held after RunLine would be
  // lost without this.
  dircmd::Out().flush();
  return status;
}
