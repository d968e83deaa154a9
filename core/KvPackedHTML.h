#pragma once
// Packed HTML files: a page with its pictures and style files in one container, unpacked into a
// folder before the HTML viewer shows it. Layout (little-endian): "PckdHTML", version 1.0.0.0,
// Int32 file count, one directory entry per file {Int64 stamp (unused), Int64 size, name}, then
// the files' bytes one after the other in directory order.
// The container comes with chart products, so nothing in it is trusted: every count and size is
// checked against the container's length, and every name must stay inside the target folder.

#include <QString>

// Unpacks FileName into Folder (an existing folder; give it a private one, see QTemporaryDir).
// Names use "/" or "\" between parts; a part may only name a sub-folder that already exists.
// Throws Exception "UnpackFiles: <file> is not valid a Packed HTML file." / " invalid version."
// for a foreign file, Exception for a directory that cannot be right (names leaving the folder,
// counts or sizes beyond the container's length) before anything is written, and EStreamError for
// a file that cannot be created. Files written before a failure stay in Folder.
void UnpackFiles(const QString& FileName, const QString& Folder);
