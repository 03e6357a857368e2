/*
 * Reads and writes stretches of a 4096-byte buffer held in a PermanentStore. Both paths check the
 * range, take the process-wide mutex and load the whole buffer; a write then patches its stretch
 * and saves everything back.
 */
#include "simulator/model/permanent_buffer.h"

#include <cstring>
#include <mutex>

namespace tolvexsim::model {
namespace {

// One read-modify-write at a time within the process; each call goes back to
// the store, so that another process's writes are seen.
std::mutex g_store_mutex;

ErrorCode check_stretch(int32_t offset, int32_t length) {
    // The length is tested first, so an empty stretch is an invalid argument wherever it lies.
    // Offset 4090 accepts 6 bytes, while 7 is out of range.
    if (length <= 0) return ERR_INVALID_ARGUMENT;
    if (offset < 0 || int64_t{offset} + length > int64_t{kPermanentBufferBytes}) return ERR_OUT_OF_RANGE;
    return ERR_NONE;
}

ErrorCode load(PermanentStore& store, uint32_t serial_number, PermanentContents& contents) {
    // Must precede the load: a store with nothing saved leaves the contents alone, and these bytes
    // are then the answer.
    contents.fill(0xFF);
    switch (store.load(serial_number, contents)) {
        case PermanentStore::Loaded::Contents:
        case PermanentStore::Loaded::Nothing:
            return ERR_NONE;
        case PermanentStore::Loaded::Damaged:
            return ERR_FILE_FORMAT;
        case PermanentStore::Loaded::Failed:
            break;
    }
    return ERR_FILE_NOT_FOUND;
}

}  // namespace

ErrorCode read_permanent_buffer(PermanentStore& store, uint32_t serial_number, int32_t offset, int32_t length,
                                void* data) {
    if (ErrorCode e = check_stretch(offset, length)) return e;
    std::lock_guard lock(g_store_mutex);
    PermanentContents contents;
    if (ErrorCode e = load(store, serial_number, contents)) return e;
    std::memcpy(data, contents.data() + offset, static_cast<size_t>(length));
    return ERR_NONE;
}

ErrorCode write_permanent_buffer(PermanentStore& store, uint32_t serial_number, int32_t offset, int32_t length,
                                 const void* data) {
    if (ErrorCode e = check_stretch(offset, length)) return e;
    std::lock_guard lock(g_store_mutex);
    // Held until the function returns, so it spans load and save. A failed load returns before the
    // save and leaves the stored data as it was.
    const auto held = store.exclusive(serial_number);
    PermanentContents contents;
    if (ErrorCode e = load(store, serial_number, contents)) return e;
    std::memcpy(contents.data() + offset, data, static_cast<size_t>(length));
    return store.save(serial_number, contents) ? ERR_NONE : ERR_FILE_WRITE;
}

}  // namespace tolvexsim::model
