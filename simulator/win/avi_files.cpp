/*
 * Gives the AVI code a byte source and a byte sink over Windows files. Both go through one
 * transfer loop that names the offset of each piece, so neither depends on where the last call
 * left off. The source fixes its size at opening; the sink starts at zero and keeps its own count,
 * which moves forward only after a whole append. A failed write leaves an error code in the sink
 * for its user to fetch afterwards.
 */
#include "simulator/win/avi_files.h"

#include <windows.h>

#include <new>

#include "simulator/tolvexsim_errors.h"

namespace tolvexsim {
namespace {

// Reads and writes at explicit offsets, so that no file position is shared.
class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() { CloseHandle(h_); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // ReadFile and WriteFile take a 32-bit length, so long transfers go in pieces of at most 1
    // GiB: 2.5 GiB goes as 1, 1 and 0.5. A call that moves nothing, such as a read at the end of
    // the file, counts as failure and keeps the loop from running forever. Bytes moved before a
    // failure stay moved.
    bool transfer(uint64_t offset, void* data, size_t length, bool write) const {
        auto* bytes = static_cast<uint8_t*>(data);
        while (length) {
            OVERLAPPED at{};
            // The offset goes in as two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
            at.Offset = DWORD(offset);
            at.OffsetHigh = DWORD(offset >> 32);
            const DWORD chunk = DWORD(length < (1u << 30) ? length : (1u << 30));
            DWORD done = 0;
            const BOOL ok = write ? WriteFile(h_, bytes, chunk, &done, &at) : ReadFile(h_, bytes, chunk, &done, &at);
            if (!ok || done == 0) return false;
            bytes += done, offset += done, length -= done;
        }
        return true;
    }
    uint64_t size() const {
        LARGE_INTEGER size{};
        return GetFileSizeEx(h_, &size) ? uint64_t(size.QuadPart) : 0;
    }

    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

class FileSource final : public avi::ByteSource {
public:
    explicit FileSource(HANDLE h) : file_(h), size_(file_.size()) {}
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, void* out, size_t length) override {
        return in_range(offset, length) && file_.transfer(offset, out, length, false);
    }

private:
    FileHandle file_;
    const uint64_t size_;  // as it was when opened
};

class FileSink final : public avi::ByteSink {
public:
    explicit FileSink(HANDLE h) : file_(h) {}
    uint64_t size() const override { return size_; }
    bool append(const void* data, size_t length) override {
        if (!succeeded(file_.transfer(size_, const_cast<void*>(data), length, true))) {
            cut_back();
            return false;
        }
        size_ += length;
        return true;
    }
    bool overwrite(uint64_t offset, const void* data, size_t length) override {
        // Written as a subtraction so that a huge length cannot wrap the sum. With 100 bytes
        // written, offset 90 takes a length of 10 but not 11.
        return offset <= size_ && length <= size_ - offset &&
               succeeded(file_.transfer(offset, const_cast<void*>(data), length, true));
    }
    bool flush() override { return succeeded(FlushFileBuffers(file_.get())); }
    int32_t failure() const override { return failure_; }

private:
    bool succeeded(bool ok) {
        if (!ok) {
            // Read before any other system call, since cut_back() would replace it.
            const DWORD error = GetLastError();
            failure_ = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ERR_DISK_FULL : ERR_FILE_WRITE;
        }
        return ok;
    }
    // What a failed append wrote of itself is cut off: the file ends at
    // its last whole chunk.
    void cut_back() {
        LARGE_INTEGER end{};
        // SetEndOfFile cuts at the file pointer, which therefore has to be moved to the last good
        // size first.
        end.QuadPart = LONGLONG(size_);
        if (SetFilePointerEx(file_.get(), end, nullptr, FILE_BEGIN)) SetEndOfFile(file_.get());
    }

    FileHandle file_;
    uint64_t size_ = 0;
    int32_t failure_ = ERR_FILE_WRITE;
};

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

int32_t open_avi_source(const wchar_t* name, std::unique_ptr<avi::ByteSource>& source) noexcept {
    // Not shared for writing: a file being read cannot be replaced under the reader.
    HANDLE h = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ERR_FILE_NOT_FOUND;
    source.reset(new (std::nothrow) FileSource(h));
    // When the allocation fails no FileSource exists to own the handle, so it is closed here;
    // otherwise the object closes it.
    if (!source) CloseHandle(h);
    return source ? ERR_NONE : ERR_OUT_OF_MEMORY;
}

int32_t create_avi_sink(const wchar_t* name, std::unique_ptr<avi::ByteSink>& sink) noexcept {
    HANDLE h =
        CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return missing(GetLastError()) ? ERR_FILE_NOT_FOUND : ERR_FILE_WRITE;
    sink.reset(new (std::nothrow) FileSink(h));
    if (!sink) CloseHandle(h);
    return sink ? ERR_NONE : ERR_OUT_OF_MEMORY;
}

}  // namespace tolvexsim
