// Strings travel through numbers (legacy call arrays, parameter-field values)
// as ids of one process-wide table of texts. Ids start at 1,048,576 so that no
// ordinary parameter value is mistaken for a string.
//
// Each text is held once, however many ids were asked for it. An id lives as
// long as its text: until the score's variables are emptied (orvo_memflush),
// unless a note still reads the text then (a string p-field holds it). An id
// is never given to another text, so one whose text has gone reads as no
// text. The table takes at most kStringIdBytes of memory, all of it
// counted; a new text past that is refused with a message, and the texts
// already there are kept.
#pragma once

#include <cstddef>

constexpr double kFirstStringId = 1048576.0;
// Past the last id stringify's 32-bit number would not carry it.
constexpr double kLastStringId = 4294967295.0;
// The bound of the table's real memory, of which it counts every block as
// the C allocator rounds it (its 8-byte size word, 16-byte steps, whole
// pages from kStringIdMappedBlock on): each text's block (the text, its NUL
// and a header of kStringIdHeaderBytes); the list by id, in blocks of
// kStringIdListBlock places of 8 bytes, with its directory; and the index by
// text, 8 bytes a bucket, a power of two of them, at least 64 and no more
// than one a text needs (at most two a text). The index is made anew, never
// beside the old one, when it grows and at each sweep, which gives back the
// blocks of the texts gone, of the list and of the index.
constexpr std::size_t kStringIdBytes = std::size_t(256) << 20;
constexpr std::size_t kStringIdHeaderBytes = 24;
constexpr std::size_t kStringIdListBlock = 512;
constexpr std::size_t kStringIdMappedBlock = std::size_t(128) << 10;
// The block of one text of `length` bytes, as the table counts it.
std::size_t string_id_entry_bytes(std::size_t length);

// The id of `s` (null reads as ""): the same text keeps its id while the
// table holds it. 0, after a message naming `who`, when the text is new and
// the table has no room for it.
double string_to_id(const char *s, const char *who = nullptr);
// The text of a string id, or null when `value` is none, or its text has gone.
const char *string_from_id(double value);
// Holds the text `s` until release_string: its id in `*id`, and the table's
// copy, which stays put while held. Null (and *id 0), after a message naming
// `who`, when the text is new and the table has no room for it.
const char *hold_string(const char *s, double *id, const char *who = nullptr);
// Lets go of one hold_string on the text of `id`.
void release_string(double id);
// Holds `s` for the life of the process and returns its text (null when
// refused, after a message).
const char *intern_string(const char *s);
// Frees every text that nothing holds: run where the score's variables are
// emptied, so that no number the score keeps still names one. How many went.
std::size_t sweep_strings();
// The bytes the table counts against kStringIdBytes (its texts, its list by
// id and its index), and its texts.
std::size_t string_id_bytes();
std::size_t string_id_count();
