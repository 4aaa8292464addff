/* Collects the warnings and criticals that any library logs while it lives.
 * GLib logs them structured, so the watch is the process's log writer, set
 * once and passing every message on to the default writer. */
#ifndef HINTOR_TEST_LOG_WATCH_H
#define HINTOR_TEST_LOG_WATCH_H

#include <string>
#include <vector>

#include <glib.h>

class TestLogWatch {
public:
  /* One message: its log domain ("" when none) and its text. */
  struct Message {
    std::string domain;
    std::string text;
  };

  TestLogWatch() {
    static bool installed = false;
    if (!installed) {
      g_log_set_writer_func(write, nullptr, nullptr);
      installed = true;
    }
    current() = &messages_;
  }
  ~TestLogWatch() { current() = nullptr; }
  TestLogWatch(const TestLogWatch &) = delete;
  TestLogWatch &operator=(const TestLogWatch &) = delete;

  const std::vector<Message> &messages() const { return messages_; }
  /* How many came from the domain. */
  int count(const std::string &domain) const {
    int n = 0;
    for (const Message &message : messages_)
      n += message.domain == domain;
    return n;
  }

private:
  static std::vector<Message> *&current() {
    static std::vector<Message> *watched = nullptr;
    return watched;
  }
  static GLogWriterOutput write(GLogLevelFlags level, const GLogField *fields, gsize n,
                                gpointer data) {
    if (current() != nullptr && (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) != 0) {
      Message message;
      for (gsize i = 0; i < n; i++) {
        if (fields[i].length >= 0)
          continue;
        const char *value = static_cast<const char *>(fields[i].value);
        if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0)
          message.domain = value;
        else if (g_strcmp0(fields[i].key, "MESSAGE") == 0)
          message.text = value;
      }
      current()->push_back(message);
    }
    return g_log_writer_default(level, fields, n, data);
  }

  std::vector<Message> messages_;
};

#endif
