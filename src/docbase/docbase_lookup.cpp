/* The lookup of one page for the page locator: the control files are parsed
 * again, and only the package asked for is read in full. */
#include <cstring>
#include <string>

#include "docbase.h"
#include "docbase_reader.h"

namespace {

/* The record that answers to package: the first document with that key,
 * else the first with that title, else the package's html directory. Keys
 * taken by an earlier file are passed over, as the whole-set reading does. */
DocbasePackage *lookup_package(DocbaseReader *reader, const char *package) {
  std::string by_key, by_title;
  for (const std::string &file : docbase_reader_control_files(reader)) {
    g_autoptr(DocbaseControl) control = docbase_control_read(file.c_str(), nullptr);
    if (control == nullptr || !reader->keys.insert(control->document).second)
      continue;
    if (by_key.empty() && strcmp(control->document, package) == 0)
      by_key = file;
    if (by_title.empty() && strcmp(control->title, package) == 0)
      by_title = file;
  }
  for (const std::string &file : {by_key, by_title}) {
    if (file.empty())
      continue;
    g_autoptr(DocbaseControl) control = docbase_control_read(file.c_str(), nullptr);
    if (control == nullptr)
      continue;
    if (DocbasePackage *record = docbase_reader_document(reader, file, control))
      return record;
  }
  return docbase_reader_policy(reader, package);
}

} // namespace

extern "C" char *docbase_lookup(const DocbaseOptions *options, const char *package,
                                const char *page) {
  if (package == nullptr)
    return nullptr;
  DocbaseReader reader;
  docbase_reader_init(&reader, docbase_config_from(options), nullptr, true);
  g_autoptr(DocbasePackage) record = lookup_package(&reader, package);
  if (record == nullptr)
    return nullptr;
  const char *wanted = page != nullptr ? page : record->start_page;
  if (wanted == nullptr)
    return nullptr;
  for (guint i = 0; i < record->pages->len; i++) {
    auto *candidate = static_cast<DocbasePage *>(g_ptr_array_index(record->pages, i));
    if (strcmp(candidate->name, wanted) == 0)
      return g_strdup(candidate->path);
  }
  return nullptr;
}
