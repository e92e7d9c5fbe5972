/*
 * Turns DOS error numbers into a status code with its wording, for file calls and for writes.
 */
#include "host/dos/status-dos.h"

#include <string>

namespace dos {

host::Status ErrorStatus(Error error, int otherwise) {
  switch (error) {
    case 2:
      return {2, "file not found"};
    case 3:
      return {3, "path not found"};
    case 4:
      return {4, "too many open files"};
    case 5:
      return {5, "access denied"};
    case 15:
      return {3, "invalid drive"};
    default:
      // Error 19 with an otherwise of 101 gives code 101 and "DOS error 19".
      return {otherwise, "DOS error " + std::to_string(error)};
  }
}

host::Status WriteStatus(Error error) {
  if (error == 0) return {101, "the disk is full"};
  return ErrorStatus(error, 101);
}

}  // namespace dos
