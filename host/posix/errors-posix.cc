/*
 * Picks DOS error numbers by the operation that failed as well as by errno, so ENOSPC is 101 from
 * a write but 3 from a lookup.
 */
#include "host/posix/errors-posix.h"

#include <cerrno>
#include <cstring>

host::Status Error(int number, int error) {
  // The text comes from the argument, not the current errno, so callers can save errno and clean
  // up first.
  return {number, std::strerror(error)};
}

int OpenErrorNumber(int error) {
  // ENOENT must be caught here, since CreateErrorNumber would turn it into 3.
  return error == ENOENT ? 2 : CreateErrorNumber(error);
}

int CreateErrorNumber(int error) {
  switch (error) {
    case ENOENT:  // the directory was removed meanwhile
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    default:
      return 5;
  }
}

int WriteErrorNumber(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return 5;
    default:  // ENOSPC, EDQUOT, EFBIG, EIO and a short write
      return 101;
  }
}

int StoreErrorNumber(int error) {
  return error == ENOSPC || error == EDQUOT ? 101 : 5;
}

int LookupErrorNumber(int error) {
  switch (error) {
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
      return 5;
    default:
      return 3;
  }
}
