#pragma once
// A tmux server of the test's own, with a shell in an 80x25 window: a real terminal for the
// full-screen program, read back as text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/eventually.h"

namespace testsupport {

// Waiting for the screen is a synchronisation, not a measurement: the limit only keeps a
// broken run from hanging.
inline constexpr std::chrono::seconds kPatience{20};

inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// `command` through the shell, its standard output and error together.
inline std::string RunShell(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// One tmux server of our own, with a shell in an 80x25 window; killed at the end.
class Tmux {
 public:
  explicit Tmux(const std::filesystem::path& dir) {
    static int counter = 0;
    socket_ = "dirmgr-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    // Where tmux puts the socket of -L; the server leaves it behind when it is killed.
    const char* tmpdir = std::getenv("TMUX_TMPDIR");
    socketPath_ = std::filesystem::path(tmpdir && *tmpdir ? tmpdir : "/tmp") /
                  ("tmux-" + std::to_string(getuid())) / socket_;
    // A plain shell with a known prompt and nothing of our own environment.
    const std::string shell =
        "exec env -i TERM=\"$TERM\" PATH=\"$PATH\" HOME=" + Quote(dir.string()) + " PS1='$ ' sh";
    tmux("new-session -d -x 80 -y 25 -c " + Quote(dir.string()) + " " + Quote(shell));
    tmux("set-option -g status off");
    EXPECT_TRUE(waitFor([](const std::vector<std::string>& s) { return s[0].starts_with("$"); }));
  }
  ~Tmux() {
    tmux("kill-server");
    std::error_code ec;
    std::filesystem::remove(socketPath_, ec);
  }

  std::string tmux(const std::string& args) {
    return RunShell("tmux -L " + socket_ + " -f /dev/null " + args);
  }
  // Typed as it stands (no key names).
  void type(const std::string& text) { tmux("send-keys -l " + Quote(text)); }
  void key(const std::string& name) { tmux("send-keys " + name); }
  void line(const std::string& text) {
    type(text);
    key("Enter");
  }
  std::string format(const std::string& f) {
    std::string out = tmux("display-message -p " + Quote(f));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // The pane's rows, each padded to its width, one byte per cell: a character outside
  // ASCII (the block characters of the graphics modes) shows as '#'.
  std::vector<std::string> screen() {
    std::vector<std::string> rows;
    std::istringstream in(tmux("capture-pane -p"));
    const auto width = static_cast<std::size_t>(std::stoi(format("#{pane_width}")));
    const auto height = static_cast<std::size_t>(std::stoi(format("#{pane_height}")));
    for (std::string raw; std::getline(in, raw);) {
      std::string row;
      for (unsigned char c : raw) {
        if (c < 0x80)
          row += static_cast<char>(c);
        else if ((c & 0xC0) != 0x80)
          row += '#';
      }
      rows.push_back(row);
    }
    rows.resize(height);
    for (std::string& row : rows) {
      if (row.size() < width) row.append(width - row.size(), ' ');
    }
    return rows;
  }

  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& ready,
               std::chrono::milliseconds patience = kPatience) {
    return Eventually([&] { return ready(screen()); }, patience, std::chrono::milliseconds(30));
  }
  bool waitForText(const std::string& text) {
    return waitFor([&](const std::vector<std::string>& s) {
      for (const std::string& row : s) {
        if (row.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }
  // The status a line ending in "; echo EXIT=$?" printed, once printed (the typed line itself
  // shows "EXIT=$?", which is not it); nullopt when none came.
  std::optional<int> waitForExitStatus() {
    std::optional<int> status;
    waitFor([&](const std::vector<std::string>& s) {
      for (const std::string& row : s) {
        for (std::size_t at = row.find("EXIT="); at != std::string::npos;
             at = row.find("EXIT=", at + 1)) {
          const std::size_t digits = at + 5;
          if (digits < row.size() && std::isdigit(static_cast<unsigned char>(row[digits]))) {
            status = std::stoi(row.substr(digits));
            return true;
          }
        }
      }
      return false;
    });
    return status;
  }
  // `text` at 1-based row and column.
  bool waitAt(int row, int col, const std::string& text) {
    return waitFor([&](const std::vector<std::string>& s) {
      return static_cast<int>(s.size()) >= row &&
             s[row - 1].compare(col - 1, text.size(), text) == 0;
    });
  }
  std::string dump() {
    std::string out;
    for (const std::string& row : screen()) out += "|" + row + "|\n";
    return out;
  }

 private:
  std::string socket_;
  std::filesystem::path socketPath_;
};

}  // namespace testsupport
