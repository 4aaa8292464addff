/* Bounded expansion of the Files globs, one path part at a time, with
 * opendir and fnmatch, so that it never leaves the tree nor reads more
 * than the limits allow. */
#include "docbase_glob.h"

#include <dirent.h>
#include <fnmatch.h>
#include <memory>
#include <sys/stat.h>

#include "docbase_path.h"

namespace {

/* How many directory entries pass between two looks at the cancellable. */
constexpr size_t GLOB_CANCEL_EVERY = 1024;
/* A glob of more parts names nothing: no real path is that deep, and the
 * walk recurses once per part. */
constexpr size_t GLOB_MAX_PARTS = 256;

struct GlobDirCloser {
  void operator()(DIR *dir) const { closedir(dir); }
};
using GlobDir = std::unique_ptr<DIR, GlobDirCloser>;

bool glob_has_wildcard(const std::string &part) {
  return part.find_first_of("*?[\\") != std::string::npos;
}

std::vector<std::string> glob_split(const std::string &path) {
  std::vector<std::string> parts;
  for (size_t start = 1; start < path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos)
      slash = path.size();
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

bool glob_stopped(DocbaseGlob *glob) {
  return glob->capped || g_cancellable_is_cancelled(glob->cancellable);
}

void glob_walk(DocbaseGlob *glob, const std::string &dir, const std::vector<std::string> &parts,
               size_t at);

/* One path that the glob reached at part number at: follows it down when
 * parts remain, keeps it as a page when it is the last. type is the
 * directory entry's type, DT_UNKNOWN when not known. */
void glob_reach(DocbaseGlob *glob, const std::string &dir, const std::string &name,
                unsigned char type, const std::vector<std::string> &parts, size_t at) {
  bool last = at + 1 == parts.size();
  if (last && !docbase_is_page_file(name))
    return;
  /* dir has no link in it, so only a link or an unknown entry needs resolving. */
  std::string reached = docbase_path_join(dir, name);
  std::string path = reached;
  if (type == DT_LNK || type == DT_UNKNOWN) {
    std::string real;
    if (!docbase_path_real(path, &real))
      return;
    if (!docbase_path_within(real, glob->real_root)) {
      glob->outside = true;
      return;
    }
    struct stat info;
    if (stat(real.c_str(), &info) != 0)
      return;
    type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    path = real;
  }

  if (!last) {
    if (type == DT_DIR)
      glob_walk(glob, path, parts, at + 1);
    return;
  }
  /* Only plain files are pages: a pipe named like one would hold the view. */
  if (type != DT_REG)
    return;
  if (!glob->seen.insert(path).second)
    return;
  glob->files.emplace_back(reached, path);
  if (glob->files.size() >= glob->max_files)
    glob->capped = true;
}

/* Matches part number at of the glob in dir, which has no link in it. */
void glob_walk(DocbaseGlob *glob, const std::string &dir, const std::vector<std::string> &parts,
               size_t at) {
  if (glob_stopped(glob))
    return;
  const std::string &part = parts[at];
  if (!glob_has_wildcard(part)) {
    glob_reach(glob, dir, part, DT_UNKNOWN, parts, at);
    return;
  }

  GlobDir handle(opendir(dir.c_str()));
  if (handle == nullptr)
    return;
  while (struct dirent *entry = readdir(handle.get())) {
    if (++glob->entries >= glob->max_entries) {
      glob->capped = true;
      return;
    }
    if (glob->entries % GLOB_CANCEL_EVERY == 0 && glob_stopped(glob))
      return;
    const char *name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
      continue;
    if (fnmatch(part.c_str(), name, FNM_PERIOD) != 0)
      continue;
    glob_reach(glob, dir, name, entry->d_type, parts, at);
    if (glob_stopped(glob))
      return;
  }
}

} // namespace

bool docbase_glob_init(DocbaseGlob *glob, const std::string &root) {
  return docbase_path_normalise(root, &glob->root) &&
         docbase_path_real(glob->root, &glob->real_root);
}

void docbase_glob_expand(DocbaseGlob *glob, const std::string &pattern) {
  if (glob_stopped(glob))
    return;
  std::string normal;
  if (!docbase_path_normalise(pattern, &normal)) {
    glob->outside = true;
    return;
  }
  /* The glob may name the tree as given or as it really is. */
  std::string below;
  if (docbase_path_within(normal, glob->root) && normal != glob->root)
    below = normal.substr(glob->root == "/" ? 0 : glob->root.size());
  else if (docbase_path_within(normal, glob->real_root) && normal != glob->real_root)
    below = normal.substr(glob->real_root == "/" ? 0 : glob->real_root.size());
  else {
    glob->outside = true;
    return;
  }
  std::vector<std::string> parts = glob_split(below);
  if (parts.size() <= GLOB_MAX_PARTS)
    glob_walk(glob, glob->real_root, parts, 0);
}
