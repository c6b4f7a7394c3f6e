// Byte streams with the run-time library's semantics: every write goes at the
// position, overwrites what lies there, extends the stream past its end and
// advances the position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
    int64_t Position() const override { return position_; }
    void SetPosition(int64_t position) override { position_ = position < 0 ? 0 : position; }
    int64_t Read(void* buffer, int64_t count) override;
    // Raises "Out of memory while expanding memory stream" when it cannot grow.
    int64_t Write(const void* buffer, int64_t count) override;

    // Makes room for capacity bytes in all, so that writes up to there do not
    // move the content; size and position stay. Raises like Write.
    void Reserve(int64_t capacity);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    std::vector<uint8_t> bytes_;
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
