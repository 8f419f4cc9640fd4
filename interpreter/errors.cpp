#include "interpreter/errors.h"

#include <cerrno>
#include <cstring>

#include "interpreter/output.h"

namespace dircmd {

bool IsDenied(int err) {
  return err == EACCES || err == EPERM;
}

std::string DeniedOr(int err, std::string_view otherwise) {
  return IsDenied(err) ? ErrorText(err, "") : std::string(otherwise);
}

std::string ErrorText(int err, std::string_view absent) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENXIO:  // a socket, or a device with nothing behind it (CON without a terminal)
      return "Access denied";
    case 0:  // a lookup that did not say why: nothing was found
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return std::string(absent);
    case ENOSPC:
    case EDQUOT:
      return "Insufficient disk space";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case ENOMEM:
      return "Insufficient memory";
    default:
      return strerror(err);
  }
}

void ReportError(int err, std::string_view absent, std::string_view name) {
  std::string text = ErrorText(err, absent);
  if (!name.empty()) text.append(" - ").append(name);
  Message(text);
}

}  // namespace dircmd
