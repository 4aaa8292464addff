/* Captures what the process writes on standard error while it is alive. */
#ifndef HINTOR_TEST_CAPTURE_H
#define HINTOR_TEST_CAPTURE_H

#include <cstdio>
#include <string>
#include <unistd.h>

class StderrCapture {
public:
  StderrCapture() {
    fflush(stderr);
    file_ = tmpfile();
    saved_ = dup(STDERR_FILENO);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() { restore(); }

  /* Stops capturing and answers what was written. */
  std::string text() {
    restore();
    return read_all();
  }

  /* What was written so far, capturing on. */
  std::string peek() {
    fflush(stderr);
    return read_all();
  }

private:
  /* Reads from the start through a descriptor of its own, leaving the
   * offset that the writers share where it is. */
  std::string read_all() {
    std::string result;
    char buffer[4096];
    for (off_t at = 0;;) {
      ssize_t n = pread(fileno(file_), buffer, sizeof buffer, at);
      if (n <= 0)
        break;
      result.append(buffer, static_cast<size_t>(n));
      at += n;
    }
    return result;
  }
  void restore() {
    if (saved_ < 0)
      return;
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  FILE *file_ = nullptr;
  int saved_ = -1;
};

#endif
