/*
 * Opens files by UTF-16 path through the wide stream and descriptor calls and checks the results
 * with plain POSIX calls. Both tests work inside a TestFolder and reopen one path several times,
 * so each expectation on content builds on the bytes the earlier steps left there. Every writer is
 * closed before the next open, which flushes its buffer first.
 */
#include "platform/kernel/Stdio.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace tvqtest;

namespace
{
// Collects from the current position until fread returns 0. Appending with the count keeps
// embedded null bytes; the caller still owns and closes the stream.
std::string ReadAll(FILE* file)
{
    std::string text;
    char buffer[64];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    return text;
}

bool ClosesOnExec(int descriptor)
{
    return (::fcntl(descriptor, F_GETFD) & FD_CLOEXEC) != 0;
}
} // namespace

TEST(WideStreams, StreamsOnUtf16PathsWriteAppendAndRead)
{
    TestFolder dir;
    // The name mixes characters of different UTF-8 lengths; the last one is a surrogate pair, two
    // UTF-16 units that must become one four-byte sequence.
    const std::u16string path = dir.Wide("Bild \u00e4\u6f22\U0001F600.bin");
    FILE* out = _wfopen(path.c_str(), u"wb");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(ClosesOnExec(fileno(out)));
    std::fputs("one", out);
    std::fclose(out);
    FILE* more = _wfopen(path.c_str(), u"a");
    ASSERT_NE(more, nullptr);
    std::fputs("+two", more);
    std::fclose(more);
    FILE* in = _wfopen(path.c_str(), u"rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ReadAll(in), "one+two");
    std::fclose(in);

    // Cleared so that ENOENT can only come from the call below.
    errno = 0;
    EXPECT_EQ(_wfopen(dir.Wide("missing").c_str(), u"rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_wfopen(nullptr, u"rb"), nullptr);
    EXPECT_EQ(_wfopen(u"", u"rb"), nullptr);
    EXPECT_EQ(_wfopen(path.c_str(), u""), nullptr);
}

TEST(WideStreams, DescriptorsTakeTheRuntimesFlags)
{
    TestFolder dir;
    const std::u16string path = dir.Wide("\u00fcber.txt");
    const int created = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY);
    ASSERT_GE(created, 0);
    EXPECT_TRUE(ClosesOnExec(created));
    EXPECT_EQ(::write(created, "abc", 3), 3);
    EXPECT_EQ(_close(created), 0);

    errno = 0;
    EXPECT_EQ(_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL), -1);
    EXPECT_EQ(errno, EEXIST);

    const int appended = _wopen(path.c_str(), _O_WRONLY | _O_APPEND);
    ASSERT_GE(appended, 0);
    EXPECT_EQ(::write(appended, "de", 2), 2);
    _close(appended);

    const int read = _wopen(path.c_str(), _O_RDONLY);
    ASSERT_GE(read, 0);
    // Zeroed and longer than the 3 + 2 bytes in the file, so the text stays terminated for the
    // string comparison.
    char text[8] = {};
    EXPECT_EQ(::read(read, text, sizeof text), 5);
    EXPECT_STREQ(text, "abcde");
    EXPECT_EQ(::write(read, "x", 1), -1); // opened for reading only
    _close(read);

    const int truncated = _wopen(path.c_str(), _O_RDWR | _O_TRUNC);
    ASSERT_GE(truncated, 0);
    struct stat st;
    ASSERT_EQ(::fstat(truncated, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    _close(truncated);

    // A file created without write permission is read-only for everyone.
    const std::u16string readOnly = dir.Wide("fixed.txt");
    const int fixed = _wopen(readOnly.c_str(), _O_WRONLY | _O_CREAT, _S_IREAD);
    ASSERT_GE(fixed, 0);
    ASSERT_EQ(::fstat(fixed, &st), 0);
    // 0222 covers the write bits of owner, group and others.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    _close(fixed);

    EXPECT_EQ(_wopen(nullptr, _O_RDONLY), -1);
    EXPECT_EQ(_wopen(dir.Wide("missing").c_str(), _O_RDONLY), -1);
}
