#pragma once
// Zip archives made by hand, for backup files our writer would never make (hostile names, a
// newer format).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

inline void WriteZipFixture(const QString& File, const std::vector<std::pair<std::string, QByteArray>>& Entries) {
  int Code = 0;
  zip_t* Zip = zip_open(QFile::encodeName(File).constData(), ZIP_CREATE | ZIP_TRUNCATE, &Code);
  ASSERT_NE(Zip, nullptr);
  for (const auto& [Name, Bytes] : Entries) {
    // libzip reads the bytes at zip_close and frees its copy then.
    void* Copy = std::malloc(size_t(Bytes.size()) + 1);
    std::memcpy(Copy, Bytes.constData(), size_t(Bytes.size()));
    zip_source_t* S = zip_source_buffer(Zip, Copy, zip_uint64_t(Bytes.size()), 1);
    ASSERT_GE(zip_file_add(Zip, Name.c_str(), S, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(Zip), 0);
}
