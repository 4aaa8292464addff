/* Path helpers of the doc-base reader. */
#include "docbase_path.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "rules.h"

// Keeps the parts as a stack: "/a//b/../c/" pushes a and b, drops b at the "..", pushes c and
// gives "/a/c". A relative path leaves out untouched.
bool docbase_path_normalise(const std::string &path, std::string *out) {
  if (path.empty() || path[0] != '/')
    return false;
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos)
      slash = path.size();
    std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  out->clear();
  for (const std::string &part : parts)
    *out += "/" + part;
  if (out->empty())
    *out = "/";
  return true;
}

bool docbase_path_real(const std::string &path, std::string *out) {
  // With a null buffer realpath allocates its result by malloc, so free has to release it.
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), free);
  if (real == nullptr)
    return false;
  *out = real.get();
  return true;
}

bool docbase_path_within(const std::string &path, const std::string &root) {
  // The general test below would look for a second "/" at path[1] and refuse "/usr".
  if (root == "/")
    return !path.empty() && path[0] == '/';
  // The character after the prefix must be "/", or "/usr/docs" would count as inside "/usr/doc";
  // root must therefore have no trailing "/".
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

std::string docbase_path_dir(const std::string &path) {
  size_t slash = path.rfind('/');
  // An empty path gives "." too, as when an index file has no real path.
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool docbase_is_page_file(const std::string &name) {
  return index_is_page_file(name.c_str()) == 1;
}

std::string docbase_path_join(const std::string &dir, const std::string &name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string docbase_path_base(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
