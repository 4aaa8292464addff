/* The message catalogues: the template in step with the sources, every
 * translation complete and sound, and the program showing French texts when
 * run under a French locale with the catalogues of this build. */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "fixture_paths.h"
#include "ghtml.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// Both paths come from macros set at compile time, so the tests find the catalogues whatever
// directory they are started in.
const std::string PO_DIR = std::string(HINTOR_SOURCE_DIR) + "/po";
const std::string BUILD_LOCALE_DIR = std::string(HINTOR_BUILD_DIR) + "/po/locale";

/* One message of a catalogue; the key is context, EOT, text, as in a .mo. */
struct PoMessage {
  std::string context;
  std::string id;
  std::string plural;
  std::vector<std::string> strs;
  bool fuzzy = false;
  bool c_format = false;
  std::set<std::string> files;
};

// The same text in two contexts gives two keys, so neither entry replaces the other in the maps
// built by po_read.
std::string po_key(const PoMessage &message) {
  return message.context.empty() ? message.id : message.context + "\x04" + message.id;
}

// Works on the span between the first and the last quote of the line, so a keyword in front is
// ignored: msgid "a\tb" gives a, a tab, b. Escaped quotes inside the span do not end it.
std::string po_unquote(const std::string &text) {
  std::string out;
  size_t begin = text.find('"'), end = text.rfind('"');
  for (size_t i = begin + 1; i < end; i++) {
    if (text[i] != '\\' || i + 1 >= end) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
    case 'n':
      out += '\n';
      break;
    case 't':
      out += '\t';
      break;
    // Other escapes stand for the character after the backslash, which covers \" and \\.
    default:
      out += text[i];
      break;
    }
  }
  return out;
}

/* The live messages of a .po or .pot file, the header left out. */
std::map<std::string, PoMessage> po_read(const std::string &path) {
  // A file that cannot be opened reads as no lines and gives an empty map. Callers assert that the
  // map is not empty where that would let their loops pass without checking anything.
  std::ifstream in(path);
  std::map<std::string, PoMessage> messages;
  PoMessage current;
  // Points at the string that the last keyword line filled, so that a following line starting with
  // a quote is appended to it. It is null between entries.
  std::string *field = nullptr;
  bool seen = false;
  // Ends one entry and starts the next. The header is the entry with an empty msgid, so the test
  // on the id is what leaves it out.
  auto flush = [&] {
    if (seen && !current.id.empty())
      messages[po_key(current)] = current;
    current = PoMessage();
    field = nullptr;
    seen = false;
  };
  std::string line;
  while (std::getline(in, line)) {
    // Obsolete entries are kept in the file for reference only; skipping them means a text dropped
    // from the sources may stay there in this form.
    if (line.rfind("#~", 0) == 0)
      continue;
    if (line.empty()) {
      flush();
    } else if (line.rfind("#,", 0) == 0) {
      current.fuzzy = current.fuzzy || line.find("fuzzy") != std::string::npos;
      // The leading space matters: "#, c-format" matches, while in "#, no-c-format" the character
      // before the c is a hyphen, so it does not.
      current.c_format = current.c_format || line.find(" c-format") != std::string::npos;
    } else if (line.rfind("#:", 0) == 0) {
      // One line may name several places separated by spaces. Each is cut at its colon, so
      // "src/a.cpp:12" is stored as "src/a.cpp"; a reference without a line number is stored
      // whole.
      std::istringstream refs(line.substr(2));
      for (std::string ref; refs >> ref;)
        current.files.insert(ref.substr(0, ref.find(':')));
    } else if (line[0] == '#') {
      continue;
    } else if (line[0] == '"' && field != nullptr) {
      *field += po_unquote(line);
    } else {
      // The keyword is what stands before the first space, so plural forms arrive as msgstr[0],
      // msgstr[1] and so on. They are matched by prefix below and kept in file order.
      std::string keyword = line.substr(0, line.find(' '));
      std::string value = po_unquote(line);
      seen = true;
      if (keyword == "msgctxt") {
        current.context = value;
        field = &current.context;
      } else if (keyword == "msgid") {
        current.id = value;
        field = &current.id;
      } else if (keyword == "msgid_plural") {
        current.plural = value;
        field = &current.plural;
      } else if (keyword.rfind("msgstr", 0) == 0) {
        current.strs.push_back(value);
        // Taken again after each push_back, since growth of the vector may move the strings and
        // leave an older pointer dangling.
        field = &current.strs.back();
      }
    }
  }
  // The last entry may end at the end of the file with no blank line to flush it.
  flush();
  return messages;
}

std::vector<std::string> po_linguas() {
  std::ifstream in(PO_DIR + "/LINGUAS");
  std::vector<std::string> languages;
  for (std::string word; in >> word;) {
    if (word[0] == '#') {
      // The hash opens a comment that runs to the end of the line, so the remaining words there
      // must not be read as languages.
      std::string rest;
      std::getline(in, rest);
      continue;
    }
    languages.push_back(word);
  }
  return languages;
}

/* Every source file of the program, relative to the source tree. */
std::vector<std::string> program_sources() {
  std::vector<std::string> sources;
  for (const char *dir : {"src", "platform"})
    for (const auto &entry : fs::recursive_directory_iterator(fs::path(HINTOR_SOURCE_DIR) / dir)) {
      std::string ext = entry.path().extension();
      if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h"))
        sources.push_back(fs::relative(entry.path(), HINTOR_SOURCE_DIR).string());
    }
  // Directory iteration has no defined order; sorting gives xgettext the same argument order on
  // each run.
  std::sort(sources.begin(), sources.end());
  return sources;
}

/* Mnemonic letters: an underscore followed by anything but another one. */
int mnemonic_count(const std::string &text) {
  int count = 0;
  for (size_t i = 0; i + 1 < text.size(); i++)
    if (text[i] == '_') {
      if (text[i + 1] == '_')
        i++;
      else
        count++;
    }
  return count;
}

/* The printf directives of a text, in order: "%s", "%ld", "%%". */
std::vector<std::string> format_directives(const std::string &text) {
  std::vector<std::string> found;
  for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
    size_t end = at + 1;
    if (end < text.size() && text[end] != '%') {
      end = text.find_first_not_of("-+ #0123456789.*hljztL", end);
      // The text ended inside a directive, so what there is of it is taken up to the last
      // character.
      if (end == std::string::npos)
        end = text.size() - 1;
    }
    found.push_back(text.substr(at, end + 1 - at));
    at = end + 1;
  }
  return found;
}

TEST(Catalogue, TemplateHoldsExactlyTheTextsOfTheSources) {
  std::string xgettext = test_program_path("xgettext");
  ASSERT_FALSE(xgettext.empty()) << "xgettext is not installed";
  TestTree tree;
  std::string fresh = tree.path("fresh.pot");
  // The C_ and NC_ keywords take the context from argument 1 and the text from argument 2. File
  // locations are needed for the POTFILES comparison below, and --force-po writes a file even when
  // nothing is marked. The sources are given relative to --directory.
  std::vector<std::string> argv = {xgettext,
                                   "--language=C++",
                                   "--from-code=UTF-8",
                                   "--keyword=_",
                                   "--keyword=N_",
                                   "--keyword=C_:1c,2",
                                   "--keyword=NC_:1c,2",
                                   "--add-location=file",
                                   "--force-po",
                                   "--directory=" HINTOR_SOURCE_DIR,
                                   "-o",
                                   fresh};
  for (const std::string &source : program_sources())
    argv.push_back(source);
  TestProcess run = test_spawn(argv);
  ASSERT_EQ(run.status, 0) << run.err;

  auto found = po_read(fresh);
  auto templ = po_read(PO_DIR + "/Tarvel.pot");
  ASSERT_FALSE(found.empty());
  std::set<std::string> marked_files;
  for (const auto &[key, message] : found) {
    EXPECT_EQ(templ.count(key), 1u)
        << "marked in " << *message.files.begin() << " but missing from po/Tarvel.pot: \""
        << message.id << "\" (run the update-po target)";
    // Indexing a missing key would insert a blank entry into the template map and report a second
    // failure for the same message.
    if (templ.count(key) == 1) {
      EXPECT_EQ(templ[key].plural, message.plural) << message.id;
    }
    marked_files.insert(message.files.begin(), message.files.end());
  }
  for (const auto &[key, message] : templ)
    EXPECT_EQ(found.count(key), 1u)
        << "in po/Tarvel.pot but no longer in the sources: \"" << message.id << "\"";

  std::ifstream potfiles(PO_DIR + "/POTFILES");
  std::set<std::string> listed;
  for (std::string line; std::getline(potfiles, line);)
    if (!line.empty() && line[0] != '#')
      listed.insert(line);
  // Compared as sets, so the order in POTFILES is free, but a listed file without marked text
  // fails just as an unlisted one with it.
  EXPECT_EQ(listed, marked_files) << "po/POTFILES must list the sources holding marked text";
}

TEST(Catalogue, EveryLanguageTranslatesEveryMessage) {
  std::string msgfmt = test_program_path("msgfmt");
  ASSERT_FALSE(msgfmt.empty()) << "msgfmt is not installed";
  auto templ = po_read(PO_DIR + "/Tarvel.pot");
  ASSERT_FALSE(templ.empty());
  std::vector<std::string> languages = po_linguas();
  // The French tests below depend on this language, and the check also stops an empty LINGUAS from
  // passing with nothing examined.
  ASSERT_NE(std::find(languages.begin(), languages.end(), "fr"), languages.end());

  for (const std::string &lang : languages) {
    SCOPED_TRACE("language " + lang);
    std::string po = PO_DIR + "/" + lang + ".po";
    TestProcess check = test_spawn({msgfmt, "--check", "-o", "/dev/null", po});
    EXPECT_EQ(check.status, 0) << check.err;
    // msgfmt can print warnings and still exit with 0; those fail the test too.
    EXPECT_EQ(check.err, "");

    auto catalogue = po_read(po);
    for (const auto &[key, source] : templ) {
      SCOPED_TRACE("\"" + source.id + "\"");
      auto it = catalogue.find(key);
      if (it == catalogue.end()) {
        ADD_FAILURE() << "not in " << lang << ".po";
        continue;
      }
      const PoMessage &message = it->second;
      // By default msgfmt leaves fuzzy entries out of the compiled catalogue, so users would see
      // the untranslated text.
      EXPECT_FALSE(message.fuzzy);
      EXPECT_EQ(message.c_format, source.c_format);
      EXPECT_FALSE(message.strs.empty());
      for (const std::string &str : message.strs) {
        EXPECT_FALSE(str.empty());
        // Each plural form is held to the singular source text, with the same directives in the
        // same order, since the arguments are passed in a fixed order.
        EXPECT_EQ(format_directives(str), format_directives(source.id));
        EXPECT_EQ(mnemonic_count(str), mnemonic_count(source.id));
        EXPECT_EQ(str.back() == '\n', source.id.back() == '\n');
      }
    }
    // The other direction: a live entry whose source text is gone must be removed or marked
    // obsolete.
    for (const auto &[key, message] : catalogue)
      EXPECT_EQ(templ.count(key), 1u) << "not in the template: \"" << message.id << "\"";
  }
}

TEST(Catalogue, BuildCompiledEveryLanguage) {
  for (const std::string &lang : po_linguas()) {
    fs::path mo = fs::path(BUILD_LOCALE_DIR) / lang / "LC_MESSAGES" / "Tarvel.mo";
    // Fatal, because asking for the write time of a missing file would throw.
    ASSERT_TRUE(fs::is_regular_file(mo)) << mo;
    // A compiled catalogue older than its .po means the build was not run after an edit, and the
    // French tests would then check old texts.
    EXPECT_GE(fs::last_write_time(mo), fs::last_write_time(PO_DIR + "/" + lang + ".po")) << mo;
  }
}

/* The program itself, run as main runs it, under the French locale. */
class French : public testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_NE(setlocale(LC_ALL, "fr_FR.UTF-8"), nullptr)
        << "the locale fr_FR.UTF-8 is missing; scripts/install-deps.sh generates it";
    // The probe above changed the locale of the whole process, so it is put back.
    setlocale(LC_ALL, "C.UTF-8");
  }

  /* Runs the program to its ready window, hands it to the check, closes it. */
  static void run(const std::function<void(Hintor *)> &check) {
    TestTree tree;
    FixturePaths paths(tree);
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    // GNU gettext prefers LANGUAGE to LC_ALL when choosing messages, so a value inherited from the
    // environment could select another language.
    setenv("LANGUAGE", "fr", 1);
    hintor_main_set_locale_dir(BUILD_LOCALE_DIR.c_str());
    // The hook lambda captures nothing, so it reaches the check through a static. The pointer
    // stays valid because check outlives the call to hintor_main.
    static const std::function<void(Hintor *)> *current;
    current = &check;
    hintor_main_set_ready_hook(
        [](Hintor *hintor, gpointer) {
          (*current)(hintor);
          // Closing waits for a later turn of the main loop, after the hook has returned. It is
          // queued only once the check is done, so a check that runs the loop itself does not get
          // its window closed midway.
          g_idle_add(
              [](gpointer data) {
                hintor_on_close(static_cast<Hintor *>(data));
                return G_SOURCE_REMOVE;
              },
              hintor);
        },
        nullptr);
    char name[] = "hintor";
    char *args[] = {name, nullptr};
    EXPECT_EQ(hintor_main(1, args), 0);
    // Hook, directory, environment and locale are all process-wide, so they are reset for the
    // tests that follow.
    hintor_main_set_ready_hook(nullptr, nullptr);
    hintor_main_set_locale_dir(nullptr);
    unsetenv("LANGUAGE");
    setenv("LC_ALL", "C.UTF-8", 1);
    setlocale(LC_ALL, "C.UTF-8");
  }
};

TEST_F(French, WindowTabsAndMenusSpeakFrench) {
  // Filled with copies inside the check, because the widgets owning the texts are gone once run
  // returns.
  std::vector<std::string> tabs, menus;
  std::string title;
  run([&](Hintor *hintor) {
    title = gtk_window_get_title(GTK_WINDOW(hintor->window));
    GtkNotebook *notebook = GTK_NOTEBOOK(hintor->notebook);
    for (int i = 0; i < gtk_notebook_get_n_pages(notebook); i++)
      tabs.push_back(
          gtk_notebook_get_tab_label_text(notebook, gtk_notebook_get_nth_page(notebook, i)));
    GList *items = gtk_container_get_children(GTK_CONTAINER(hintor->menubar));
    for (GList *item = items; item != nullptr; item = item->next)
      menus.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)));
    // GTK hands over the list but not the widgets in it, so only the list is freed.
    g_list_free(items);
  });
  EXPECT_EQ(title, "Navigateur d'aide");
  EXPECT_EQ(tabs, (std::vector<std::string>{"Référence API", "Sommaire", "Manuel", "Recherche"}));
  // Menu labels are read with their mnemonic underscores, so the expected texts fix the access
  // letters as well.
  EXPECT_EQ(menus, (std::vector<std::string>{"_Fichier", "É_dition", "_Affichage", "_Signets",
                                             "_Historique", "Aid_e"}));
}

TEST_F(French, MissingPageSpeaksFrench) {
  TestTree tree;
  FixturePaths paths(tree);
  std::string title;
  run([&](Hintor *hintor) {
    hintor_open_manual(hintor, "1", "nowhere", nullptr);
    test_run_until([&] {
      const char *shown = ghtml_get_title(hintor->view);
      // The title can be null before the page is there, and a std::string must not be assigned
      // from null. The wait goes on until a title that is not empty appears.
      title = shown != nullptr ? shown : "";
      return !title.empty();
    });
  });
  EXPECT_EQ(title, "Page introuvable");
}

TEST_F(French, TitleAndNewMenuEntriesSpeakFrench) {
  TestTree tree;
  std::string url =
      "file://" +
      tree.file("ls.html", "<html><head><title>ls(1)</title></head><body>ls</body></html>");
  std::string title;
  std::vector<std::string> labels;
  run([&](Hintor *hintor) {
    // A failed assertion leaves only this lambda; the hook still queues the close, so the program
    // ends normally.
    ASSERT_TRUE(test_load_and_wait(hintor->view, url));
    // The window title may follow the load with a delay, so it is read only once it ends in the
    // title of the page.
    test_run_until([&] {
      return g_str_has_suffix(gtk_window_get_title(GTK_WINDOW(hintor->window)), "ls(1)");
    });
    title = gtk_window_get_title(GTK_WINDOW(hintor->window));
    GList *titles = gtk_container_get_children(GTK_CONTAINER(hintor->menubar));
    for (GList *t = titles; t != nullptr; t = t->next) {
      GList *items = gtk_container_get_children(
          GTK_CONTAINER(gtk_menu_item_get_submenu(GTK_MENU_ITEM(t->data))));
      for (GList *item = items; item != nullptr; item = item->next)
        if (!GTK_IS_SEPARATOR_MENU_ITEM(item->data))
          labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)));
      g_list_free(items);
    }
    g_list_free(titles);
  });
  EXPECT_EQ(title, "Navigateur d'aide - ls(1)");
  // Only membership is tested, so other menu entries can be added or moved without touching this
  // list.
  for (const char *label : {"_Imprimer...", "_Zoom avant", "Zoom _arrière", "Taille _normale"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
}

TEST_F(French, FindBarSpeaksFrench) {
  std::vector<std::string> labels;
  run([&](Hintor *hintor) {
    hintor_find_bar_show(hintor);
    ASSERT_NE(hintor->find_bar, nullptr);
    GList *children = gtk_container_get_children(GTK_CONTAINER(hintor->find_bar));
    // Only direct children that are labels are taken, in the order of the container, so the order
    // of the expected list matters.
    for (GList *child = children; child != nullptr; child = child->next)
      if (GTK_IS_LABEL(child->data))
        labels.push_back(gtk_label_get_text(GTK_LABEL(child->data)));
    g_list_free(children);
    for (GtkWidget *check : {hintor->find_case, hintor->find_backwards, hintor->find_wrap})
      labels.push_back(gtk_button_get_label(GTK_BUTTON(check)));
  });
  /* The bar's own labels, "Searching..." among them, then its options. */
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Texte :", "Recherche en cours...", "Respecter la casse",
                                      "Rechercher en arrière", "Boucler"}));
}

} // namespace
