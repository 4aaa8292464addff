/* The NAME section of a roff manual page: macro lines and text lines read
 * until the section ends, escapes turned into the text they print. */
#include "manpage.h"

#include <cstring>
#include <vector>

#include <glib.h>

#include "input.h"

namespace {

/* Special characters ("\(em", "\[em]") and the predefined strings ("\*(lq")
 * a NAME line may hold; others print nothing. */
const struct {
  // name is the spelling without the "\(" or "\[...]" around it, as roff_escape_name() returns it;
  // text is UTF-8.
  const char *name, *text;
} ROFF_SPECIALS[] = {
    {"em", "\xe2\x80\x94"},
    {"en", "\xe2\x80\x93"},
    {"hy", "-"},
    {"mi", "-"},
    {"aq", "'"},
    {"dq", "\""},
    {"lq", "\xe2\x80\x9c"},
    {"rq", "\xe2\x80\x9d"},
    {"oq", "\xe2\x80\x98"},
    {"cq", "\xe2\x80\x99"},
    {"Lq", "\xe2\x80\x9c"},
    {"Rq", "\xe2\x80\x9d"},
    {"bu", "\xe2\x80\xa2"},
    {"co", "\xc2\xa9"},
    {"rg", "\xc2\xae"},
    {"R", "\xc2\xae"},
    {"tm", "\xe2\x84\xa2"},
    {"Tm", "\xe2\x84\xa2"},
    {"de", "\xc2\xb0"},
    {"mu", "\xc3\x97"},
    {"pl", "+"},
    {"eq", "="},
    {"ga", "`"},
    {"aa", "\xc2\xb4"},
    {"ti", "~"},
    {"ha", "^"},
    {"rs", "\\"},
    {"ba", "|"},
    {"bv", "|"},
    {"sl", "/"},
    {"at", "@"},
    {"sh", "#"},
    {"Do", "$"},
    {"Eu", "\xe2\x82\xac"},
    {"Fo", "\xc2\xab"},
    {"Fc", "\xc2\xbb"},
    {"fo", "\xe2\x80\xb9"},
    {"fc", "\xe2\x80\xba"},
    {"->", "\xe2\x86\x92"},
    {"<-", "\xe2\x86\x90"},
    {"ss", "\xc3\x9f"},
    {":a", "\xc3\xa4"},
    {":o", "\xc3\xb6"},
    {":u", "\xc3\xbc"},
    {":A", "\xc3\x84"},
    {":O", "\xc3\x96"},
    {":U", "\xc3\x9c"},
    {"'e", "\xc3\xa9"},
    {"`e", "\xc3\xa8"},
    {"'a", "\xc3\xa1"},
    {"`a", "\xc3\xa0"},
    {"^e", "\xc3\xaa"},
    {",c", "\xc3\xa7"},
    {"'E", "\xc3\x89"},
    {"~n", "\xc3\xb1"},
};

void roff_append_char(std::string &out, gunichar c) {
  // Surrogates and values above U+10FFFF would make the UTF-8 invalid, and a zero would end the
  // text early in symbols_manpage_tidy(), which reads it as a C string. Such characters are
  // dropped.
  if (c == 0 || !g_unichar_validate(c))
    return;
  char buffer[8];
  // g_unichar_to_utf8() writes no terminator, so the length it returns decides how much of buffer
  // is taken.
  out.append(buffer, size_t(g_unichar_to_utf8(c, buffer)));
}

void roff_special(std::string &out, const std::string &name) {
  /* "\[u00E9]", also composed as "\[u0065_0301]"; "\[char233]". */
  if (name.size() > 1 && name[0] == 'u' && g_ascii_isxdigit(name[1])) {
    // Each code point between underscores is appended by itself: "u0065_0301" gives U+0065 and
    // then the combining U+0301. Anything but "_" after the digits ends the loop.
    for (const char *p = name.c_str() + 1; *p != '\0';) {
      char *end = nullptr;
      gunichar c = gunichar(g_ascii_strtoull(p, &end, 16));
      if (end == p)
        break;
      roff_append_char(out, c);
      p = *end == '_' ? end + 1 : end;
      if (*end != '_')
        break;
    }
    return;
  }
  if (name.compare(0, 4, "char") == 0 && name.size() > 4) {
    // The number is decimal here, not hexadecimal as above: "char233" gives U+00E9.
    roff_append_char(out, gunichar(g_ascii_strtoull(name.c_str() + 4, nullptr, 10)));
    return;
  }
  for (const auto &special : ROFF_SPECIALS)
    if (name == special.name) {
      out += special.text;
      return;
    }
}

/* The name after "\(" (two characters), "\[" (up to "]") or one character;
 * i is moved past it. */
std::string roff_escape_name(const std::string &in, size_t &i) {
  if (i >= in.size())
    return "";
  // i stands on the bracket, not after it: for "\(em" the name is the two characters after i, and
  // i moves on by three. The min() keeps i inside the string when the name is cut short by the end
  // of the line.
  if (in[i] == '(') {
    std::string name = in.substr(i + 1, 2);
    i = std::min(in.size(), i + 3);
    return name;
  }
  if (in[i] == '[') {
    size_t end = in.find(']', i + 1);
    if (end == std::string::npos)
      end = in.size();
    std::string name = in.substr(i + 1, end - i - 1);
    i = std::min(in.size(), end + 1);
    return name;
  }
  return std::string(1, in[i++]);
}

/* A delimited argument ("\h'1m'"); i is moved past it. */
std::string roff_escape_quoted(const std::string &in, size_t &i) {
  if (i >= in.size())
    return "";
  // Whatever character comes first is the delimiter, and the argument runs to its next occurrence.
  // Without a second one the rest of the string is taken.
  char delimiter = in[i];
  size_t end = in.find(delimiter, i + 1);
  if (end == std::string::npos)
    end = in.size();
  std::string arg = in.substr(i + 1, end - i - 1);
  i = std::min(in.size(), end + 1);
  return arg;
}

/* The text a piece of roff prints, up to a comment. */
std::string roff_unescape(const std::string &in) {
  std::string out;
  size_t i = 0, n = in.size();
  while (i < n) {
    char c = in[i++];
    if (c != '\\') {
      out += c;
      continue;
    }
    // A lone backslash at the end has nothing to escape and is dropped.
    if (i >= n)
      break;
    char e = in[i++];
    switch (e) {
    case '"':
    case '#':
      return out;
    case 'e':
    case 'E':
    case '\\':
      out += '\\';
      break;
    case ' ':
    case '~':
    case '0':
      out += ' ';
      break;
    case '&':
    case '|':
    case '^':
    case 'c':
    case '%':
    case ':':
    case ',':
    case '/':
    case ')':
    case '{':
    case '}':
    case 'd':
    case 'u':
    case 'r':
    case 'p':
    case 't':
    case 'z':
      break;
    case '\'':
      out += "\xc2\xb4";
      break;
    case '(':
    case '[':
      // The bracket was already consumed as e; stepping back lets roff_escape_name() see which
      // form it is.
      i--;
      roff_special(out, roff_escape_name(in, i));
      break;
    case '*':
      // Strings the page defines itself are not tracked, so the name is only looked up among the
      // special characters: "\*(lq" gives an opening quote, "\*R" the registered sign.
      roff_special(out, roff_escape_name(in, i));
      break;
    case 'C':
      roff_special(out, roff_escape_quoted(in, i));
      break;
    case 'N':
      roff_append_char(out,
                       gunichar(g_ascii_strtoull(roff_escape_quoted(in, i).c_str(), nullptr, 10)));
      break;
    case 's':
      // A size change prints nothing, but its argument must be passed over or it would show up in
      // the line: "\s-1ABC" gives "ABC".
      if (i < n && (in[i] == '+' || in[i] == '-'))
        i++;
      if (i < n && in[i] == '\'')
        roff_escape_quoted(in, i);
      else if (i < n && (in[i] == '(' || in[i] == '['))
        roff_escape_name(in, i);
      else if (i < n && g_ascii_isdigit(in[i]))
        i++;
      break;
    case 'n':
      if (i < n && (in[i] == '+' || in[i] == '-'))
        i++;
      // The register's name is skipped and its value left out, since registers are not tracked.
      roff_escape_name(in, i);
      break;
    case 'f':
    case 'F':
    case 'g':
    case 'k':
    case 'm':
    case 'M':
    case 'Y':
    case 'V':
    case '$':
      // The argument names a font, colour or the like and must not print: "\fBls\fR" gives "ls",
      // and "\f(CWls" does too.
      roff_escape_name(in, i);
      break;
    case 'h':
    case 'v':
    case 'w':
    case 'o':
    case 'l':
    case 'L':
    case 'D':
    case 'X':
    case 'Z':
    case 'b':
    case 'x':
    case 'R':
    case 'S':
    case 'A':
    case 'B':
      // Motions, drawings and similar requests are dropped together with their quoted argument.
      roff_escape_quoted(in, i);
      break;
    default:
      // An escape not listed above prints its own character. This is what turns "ls \- list" into
      // "ls - list", the form close_section() looks for.
      out += e;
      break;
    }
  }
  return out;
}

/* The arguments of a macro line, quotes removed, each unescaped; an
 * unquoted "\"" ends them. */
std::vector<std::string> roff_arguments(const std::string &line, size_t i) {
  // Splitting comes before unescaping: escapes are copied as pairs, so an escaped space does not
  // end an unquoted argument, and roff_unescape() later turns it into a plain space.
  std::vector<std::string> args;
  size_t n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t'))
      i++;
    if (i >= n)
      break;
    std::string arg;
    if (line[i] == '"') {
      i++;
      while (i < n) {
        if (line[i] == '"') {
          // Inside quotes a doubled quote stands for one: "say ""hi""" gives the single argument
          // say "hi".
          if (i + 1 < n && line[i + 1] == '"') {
            arg += '"';
            i += 2;
            continue;
          }
          i++;
          break;
        }
        if (line[i] == '\\' && i + 1 < n) {
          arg.append(line, i, 2);
          i += 2;
          continue;
        }
        arg += line[i++];
      }
    } else {
      while (i < n && line[i] != ' ' && line[i] != '\t') {
        if (line[i] == '\\' && i + 1 < n) {
          if (line[i + 1] == '"')
            return args;
          arg.append(line, i, 2);
          i += 2;
          continue;
        }
        arg += line[i++];
      }
    }
    args.push_back(roff_unescape(arg));
  }
  return args;
}

bool roff_is(const std::string &name, std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (name == n)
      return true;
  return false;
}

/* mdoc macros that may stand among the words of .Nm and .Nd lines; they
 * print nothing themselves. */
bool roff_callable(const std::string &word) {
  return roff_is(word, {"Ns", "No", "Xr", "Ar", "Fl", "Pa", "Dq", "Qq", "Sq", "Em",
                        "Li", "Cm", "Ic", "Va", "Ev", "Dv", "Er", "Fn", "Fa", "Ql",
                        "Pq", "Op", "Sy", "Xo", "Xc", "Aq", "Bq", "Brq"});
}

bool roff_punctuation(const std::string &word) {
  return word.size() == 1 && strchr(",;:.)]?!", word[0]) != nullptr;
}

/* Follows one page line by line until its NAME section has ended. */
class RoffName {
public:
  /* False once nothing more is needed. */
  bool feed(std::string line) {
    // This test comes first, so that macro lines inside a skipped block are not acted on. The line
    // that ends the block is dropped as well.
    if (skip_until_ != nullptr) {
      /* Inside a macro definition or a conditional block: prints nothing. */
      bool end = strcmp(skip_until_, "..") == 0 ? line.compare(0, 2, "..") == 0
                                                : line.find(skip_until_) != std::string::npos;
      if (end)
        skip_until_ = nullptr;
      return ++lines_ <= 5000;
    }
    // Each line is judged separately; one that is not UTF-8 is taken as Latin-1. Left as it was,
    // its first invalid byte would make symbols_manpage_tidy() cut the description there.
    if (!g_utf8_validate(line.data(), gssize(line.size()), nullptr)) {
      g_autofree char *converted = g_convert(line.data(), gssize(line.size()), "UTF-8",
                                             "ISO-8859-1", nullptr, nullptr, nullptr);
      line = converted != nullptr ? converted : "";
    }
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // Skipped lines count toward the same limit, so a block that is never closed cannot keep the
    // reader going through the whole page.
    if (++lines_ > 5000)
      return false;
    if (!line.empty() && (line[0] == '.' || line[0] == '\''))
      return macro(line);
    if (collecting_)
      add(roff_unescape(line));
    return true;
  }

  /* The NAME line once the page has ended. */
  std::string finish() {
    // The page may end, or the line limit be reached, while the section is still open. After a
    // successful close_section() collecting_ is false and the stored line is returned as it is.
    if (collecting_)
      close_section();
    return result_;
  }

private:
  // Acts on one control line; like feed(), it returns false once reading can stop. Blanks between
  // the control character and the name are allowed.
  bool macro(const std::string &line) {
    size_t i = 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
      i++;
    if (line.compare(i, 2, "\\\"") == 0 || line.compare(i, 2, "\\#") == 0)
      return true;
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t')
      end++;
    std::string name = line.substr(i, end - i);
    if (roff_is(name, {"de", "de1", "dei", "am", "am1", "ami", "ig"})) {
      skip_until_ = "..";
      return true;
    }
    if (roff_is(name, {"if", "ie", "el", "while"})) {
      // Conditions are not evaluated, so every branch is dropped. A line without "\{", or with the
      // block closed on it, loses only itself; otherwise skipping goes on to a line holding "\}".
      if (line.find("\\{") != std::string::npos && line.find("\\}") == std::string::npos)
        skip_until_ = "\\}";
      return true;
    }
    std::vector<std::string> args = roff_arguments(line, end);

    // Before any heading nothing has been collected, so stopping here makes finish() return "".
    if (name == "so" && sections_ == 0)
      return false;
    if (name == "SH" || name == "Sh") {
      // A new heading ends the section before it. If that gave no line, this heading gets its own
      // try.
      if (collecting_ && close_section())
        return false;
      std::string title;
      for (const std::string &arg : args)
        title += (title.empty() ? "" : " ") + arg;
      sections_++;
      heading_is_name_ = g_ascii_strcasecmp(title.c_str(), "NAME") == 0;
      /* Pages in other languages translate the heading; the first section
       * is still the NAME section. */
      collecting_ = heading_is_name_ || sections_ == 1;
      // The fourth heading stops the reading, even if it is NAME: no text follows it, so the
      // result is empty.
      return sections_ <= 3;
    }
    if (!collecting_)
      return true;
    if (name == "SS")
      return !close_section();
    /* A NAME section is one paragraph: a break after its text ends it. */
    if (!text_.empty() && roff_is(name, {"PP", "LP", "P", "Pp", "sp", "br", "nf", "TP", "IP", "HP",
                                         "Bd", "Bl", "RS"}))
      return !close_section();
    if (name == "Nm") {
      // For ".Nm ls , dir" the text grows from "ls" to "ls," to "ls, dir"; ".Nd list files" then
      // makes it "ls, dir - list files".
      for (const std::string &arg : args)
        if (!roff_callable(arg))
          add_word(arg);
    } else if (name == "Nd") {
      add_word("-");
      for (const std::string &arg : args)
        if (!roff_callable(arg))
          add_word(arg);
    } else if (roff_is(name, {"B", "I", "SM", "SB"})) {
      std::string words;
      for (const std::string &arg : args)
        words += (words.empty() ? "" : " ") + arg;
      add(words);
    } else if (roff_is(name, {"BI", "BR", "IB", "IR", "RB", "RI"})) {
      // These macros alternate fonts between arguments and print them without spaces: ".BR ls (1)"
      // gives "ls(1)", where ".B" above would give "ls (1)".
      std::string words;
      for (const std::string &arg : args)
        words += arg;
      add(words);
    }
    return true;
  }

  void add(const std::string &words) {
    // Line breaks in the source count as spaces. Doubled spaces do no harm, since close_section()
    // tidies the text.
    if (!text_.empty())
      text_ += ' ';
    text_ += words;
  }

  void add_word(const std::string &word) {
    if (roff_punctuation(word))
      text_ += word;
    else
      add(word);
  }

  /* True when the section gave the line. */
  bool close_section() {
    // Collecting stops whether or not the text is accepted. Under a heading other than NAME it
    // needs a " - ", so a first section with plain prose is rejected and the later headings are
    // still tried.
    collecting_ = false;
    std::string line = symbols_manpage_tidy(text_);
    text_.clear();
    if (line.empty() || (!heading_is_name_ && line.find(" - ") == std::string::npos))
      return false;
    result_ = line;
    return true;
  }

  // Null outside a skipped block; otherwise the text that ends it: ".." counts only at the start
  // of a line, "\}" anywhere in it.
  const char *skip_until_ = nullptr;
  int lines_ = 0;
  int sections_ = 0;
  bool collecting_ = false;
  bool heading_is_name_ = false;
  std::string text_;
  std::string result_;
};

} // namespace

std::string symbols_manpage_tidy(const std::string &text) {
  std::string out;
  bool space = false;
  for (const char *p = text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    // The character is validated before g_utf8_next_char() steps over it, as that trusts the lead
    // byte and could pass the terminator on a cut sequence. What came before an invalid byte is
    // kept.
    gunichar c = g_utf8_get_char_validated(p, -1);
    if (c == gunichar(-1) || c == gunichar(-2))
      break;
    if (g_unichar_isspace(c) || g_unichar_iscntrl(c) || c == 0xa0) {
      // The space is only noted here and written before the next visible character, which trims
      // both ends: "  a \t b  " gives "a b".
      space = !out.empty();
      continue;
    }
    if (space)
      out += ' ';
    space = false;
    out.append(p, size_t(g_utf8_next_char(p) - p));
  }
  /* mdoc renders the dash as an em dash; the NAME line reads "a - b". */
  for (const char *dash : {" \xe2\x80\x94 ", " \xe2\x80\x93 "}) {
    size_t at = out.find(dash);
    // Only the first dash is replaced, and none when a " - " is already there, so dashes within
    // the description stay.
    if (at != std::string::npos && out.find(" - ") == std::string::npos)
      out.replace(at, strlen(dash), " - ");
  }
  return out;
}

std::string symbols_manpage_roff_text(const std::string &text) {
  RoffName reader;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    // A last line without a newline is fed like the others.
    if (!reader.feed(text.substr(start, end - start)))
      break;
    start = end + 1;
  }
  return reader.finish();
}

std::string symbols_manpage_roff_line(const char *path) {
  SymbolsInput *input = symbols_input_open(path, SYMBOLS_PAGE_MAX_BYTES, nullptr);
  if (input == nullptr)
    return "";
  RoffName reader;
  // Holds the line that a chunk cuts in two: with ".SH NA" at the end of one read and "ME" at the
  // start of the next, feed() still gets ".SH NAME" whole.
  std::string pending;
  char buffer[8192];
  gssize n;
  bool more = true;
  // A failed read ends the loop just as the end of the file does, and the lines fed so far still
  // count.
  while (more && (n = symbols_input_read(input, buffer, sizeof buffer, nullptr)) > 0) {
    pending.append(buffer, size_t(n));
    size_t start = 0, end;
    while (more && (end = pending.find('\n', start)) != std::string::npos) {
      more = reader.feed(pending.substr(start, end - start));
      start = end + 1;
    }
    pending.erase(0, start);
  }
  // What remains is a last line without a newline. It is fed only if the reader still wants more,
  // since after a false return a further heading could start a new section and replace the result.
  if (more && !pending.empty())
    reader.feed(pending);
  symbols_input_close(input);
  return reader.finish();
}
