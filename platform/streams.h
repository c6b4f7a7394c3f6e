// Byte streams with the run-time library's semantics: every write goes at the
// position, overwrites what lies there, extends the stream past its end and
// advances the position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class TStream {
public:
    virtual ~TStream() = default;
    virtual int64_t Size() const = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t position) = 0;
    // Reads up to count bytes at the position; returns how many were read.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes count bytes at the position; returns how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;

    void WriteText(const std::string& text) { Write(text.data(), static_cast<int64_t>(text.size())); }
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    ~TMemoryStream() override;
    TMemoryStream(TMemoryStream&& other) noexcept;
    TMemoryStream& operator=(TMemoryStream&& other) noexcept;

    int64_t Size() const override { return size_; }
    int64_t Position() const override { return position_; }
    void SetPosition(int64_t position) override { position_ = position < 0 ? 0 : position; }
    int64_t Read(void* buffer, int64_t count) override;
    // Raises "Out of memory while expanding memory stream" when it cannot grow.
    int64_t Write(const void* buffer, int64_t count) override;

    // Makes room for capacity bytes in all, so that writes up to there do not
    // move the content; size and position stay. Raises like Write.
    void Reserve(int64_t capacity);
    // Empties the stream and gives its memory back.
    void Clear();

    // The content, without a copy; valid until the stream next changes.
    std::string_view View() const { return {data_, static_cast<size_t>(size_)}; }
    std::string Text() const { return std::string(View()); }

private:
    // The memory grows in place where the allocator can (realloc), so a large
    // stream is not briefly held twice while it grows.
    char* data_ = nullptr;
    int64_t size_ = 0;
    int64_t capacity_ = 0;
    int64_t position_ = 0;
};

// A file opened for reading only; others may read it meanwhile but not write
// it (a shared advisory lock). Raises the file-open error on failure.
class TFileStream : public TStream {
public:
    explicit TFileStream(const std::string& path);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Size() const override;
    int64_t Position() const override { return position_; }
    void SetPosition(int64_t position) override { position_ = position < 0 ? 0 : position; }
    int64_t Read(void* buffer, int64_t count) override;
    // Read-only: writes nothing.
    int64_t Write(const void*, int64_t) override { return 0; }

private:
    int fd_ = -1;
    int64_t position_ = 0;
};

// The reply of an HTTP request: bytes kept as a string, compared whole.
class TStringStream : public TMemoryStream {
public:
    std::string DataString() const { return Text(); }
};

}  // namespace platform
