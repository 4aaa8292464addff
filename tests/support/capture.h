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
    std::string result;
    rewind(file_);
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, file_)) > 0;)
      result.append(buffer, n);
    return result;
  }

private:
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
