/* The Info file format as Texinfo's own manual describes it: the preamble's directory entries, the
 * indirect table, the tag table, the local variables, node separators and headers, and in a node's
 * text its menu entries, cross-references and the hidden markers. Plain parsing over bytes in
 * memory, bounded, with no file access: what the reader and the fuzz target share. */
#ifndef HINTOR_INFO_FORMAT_H
#define HINTOR_INFO_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/* Bounds that keep a hostile file from costing more than a large manual:
 * nodes of one manual or file, subfiles, directory entries, the links of
 * one node, and the length of a node name. */
constexpr size_t INFO_FORMAT_MAX_NODES = 50000;
constexpr size_t INFO_FORMAT_MAX_SUBFILES = 1000;
constexpr size_t INFO_FORMAT_MAX_DIR_ENTRIES = 500;
constexpr size_t INFO_FORMAT_MAX_LINKS = 20000;
constexpr size_t INFO_FORMAT_MAX_NAME = 1024;

/* One line of the preamble's directory entries:
 * "* Coreutils: (coreutils).       Core GNU (file, text, shell) utilities." */
struct InfoDirEntry {
  std::string section; /* the INFO-DIR-SECTION it stands under, or empty */
  std::string title;   /* "Coreutils" */
  std::string manual;  /* "coreutils" */
  std::string node;    /* empty for the manual's top */
};

struct InfoSubfile {
  std::string name; /* a file name as the table gives it: "find.info-1" */
  uint64_t offset = 0;
};

struct InfoTag {
  std::string name;
  uint64_t offset = 0;
  bool anchor = false; /* a "Ref:" entry: a place inside a node */
};

/* What a manual's first file says of the whole manual. */
struct InfoTables {
  std::vector<InfoDirEntry> dir;
  std::vector<InfoSubfile> indirect; /* empty for a manual in one file */
  std::vector<InfoTag> tags;         /* in the table's order; empty when it has none */
  std::string coding;                /* the local variables' coding, or empty */
};

/* The coding named in the local variables at the end of a file ("utf-8",
 * "iso-8859-1"), or empty. */
std::string info_format_coding(const char *data, size_t size);

/* Reads the tables of a first file. Broken lines are passed over; tables
 * stop at their bounds. */
void info_format_tables(const char *data, size_t size, InfoTables *tables);

/* One node of a file, as its separator and header give it. */
struct InfoNodeSpan {
  std::string name, next, prev, up;
  size_t begin = 0;      /* the header line's first byte */
  size_t text_begin = 0; /* the first byte after the header line */
  size_t end = 0;        /* the next separator, or the end of the data */
};

/* Every node of a file in file order, at most INFO_FORMAT_MAX_NODES. */
std::vector<InfoNodeSpan> info_format_nodes(const char *data, size_t size);

/* Parses a header line ("File: x,  Node: y,  Next: z,  Prev: w,  Up: u");
 * false when it names no node. */
bool info_format_header(const char *line, size_t length, InfoNodeSpan *span);

/* A reference to a node: "(manual)node" parsed; manual empty for the same
 * manual, node "Top" for a manual alone. */
struct InfoTarget {
  std::string manual, node;
};
InfoTarget info_format_target(const std::string &text);

typedef enum {
  INFO_PIECE_MENU,   /* a menu entry's label; target is where it leads */
  INFO_PIECE_XREF,   /* a "*note" reference, the whole of it; label is what to show */
  INFO_PIECE_URL,    /* an address of the network; label is the address */
  INFO_PIECE_HIDDEN, /* a marker Info readers do not show ("\0\b[index\0\b]") */
} InfoPieceKind;

/* A part of a node's text that is shown otherwise than as text, in text
 * order, never overlapping. */
struct InfoPiece {
  InfoPieceKind kind;
  size_t begin = 0, end = 0; /* the bytes of the text it stands for */
  std::string label;         /* the shown text: a label, "see" and a label, an address */
  InfoTarget target;         /* for menu entries and references */
  bool upper = false;        /* a reference written "*Note" */
};

/* The pieces of a node's text, at most INFO_FORMAT_MAX_LINKS links. */
std::vector<InfoPiece> info_format_pieces(const char *text, size_t size);

/* Whether the node is an index: its name ends in "Index" (any case) or its
 * text carries the index marker. */
bool info_format_is_index(const std::string &name, const char *text, size_t size);

/* One entry of an index node: "* ls:  ls invocation.  (line 6)". */
struct InfoIndexEntry {
  std::string term; /* the entry's text, less a " <2>" that tells repeats apart */
  InfoTarget target;
  unsigned line = 0; /* the line in the target node, 0 when not given */
};
std::vector<InfoIndexEntry> info_format_index_entries(const char *text, size_t size);

#endif
