/*
 * Control API of the recording camera SDK (tests/bin/tolvexapi.dll), a test fixture
 * that exports every camera SDK function, records each call and answers it
 * with values the test chose. Plain C types only: the DLL and the tests each
 * carry their own C++ runtime. Tests normally use the C++ wrapper in
 * recording_sdk.h.
 *
 * What a call records
 *   name, calling thread, the activation context active during the call and
 *   the value returned; per argument, in signature order:
 *   bits    the argument itself, zero-extended to 64 bits from its width:
 *           pointers, handles and INT_PTR all 64 bits, LONG/ULONG/BOOL 32,
 *           UCHAR 8, float its IEEE bits (32), LONGLONG 64
 *   bytes   for typed pointers (records, LONG*, float*, UCHAR*, ...): the memory
 *           behind the pointer at entry, count elements of the pointee's size;
 *           count is 1 unless the function says otherwise (an array length
 *           argument, 9 floats for the colour matrix) or the test set one.
 *           For the settings array of TolvexEnableSynchronousSnapshots: the
 *           92-byte record behind each pointer, concatenated (zeros for a
 *           null or unreadable element).
 *   items   for arrays of pointers (settings of TolvexEnableSynchronousSnapshots,
 *           buffers of TolvexTakeSynchronousSnapshots): the pointer values.
 *           The buffer count of TolvexTakeSynchronousSnapshots is, unless the
 *           test set one, the camera count of the most recent
 *           TolvexEnableSynchronousSnapshots that returned that group handle,
 *           else 0.
 *   text / wtext  the string of a const char* / const wchar_t* argument
 *   is_null the pointer was null
 *   out     what the recording SDK wrote through an output pointer
 *   Memory is read or written only where it is committed and accessible, so a
 *   made-up address is recorded but never touched.
 *
 * Outputs: every non-const typed pointer gets a pattern, element k of
 * argument i (0-based position in the SDK signature):
 *   LONG      0x4C000000 | i << 16 | k
 *   float     1000 * i + k + 0.25                  (i = 2, k = 1: 2001.25f)
 *   LONGLONG  0x3634000000000000 | i << 16 | k
 *   UCHAR     0xA0 + i + k
 *   records   each 32-bit word w: 0x52000000 | i << 16 | (k & 0xFF) << 8 | w
 * rec_set_output replaces the start of that pattern with the test's bytes, and
 * rec_set_fill_limit caps the elements written per argument (0: none).
 *
 * Results (truncated to the function's result type), unless the test set one:
 *   BOOL functions                      1
 *   TolvexCameraOpen                    0x12340000 + (cameraNumber & 0xFFFF)
 *   TolvexPreviewAVIOpen                0x12350000
 *   TolvexEnableSynchronousSnapshots    0x12360000
 *   TolvexAdd...Callback                1, 2, 3, ... (one sequence since reset)
 *   other LONG functions                0
 *
 * Registrations: each TolvexAdd...Callback call is kept (function, context,
 * pixel format, the identifier returned); TolvexRemove...Callback marks those
 * of its kind, camera and identifier removed. rec_invoke_callback calls one on
 * the calling thread.
 *
 * All settings hold until rec_reset. Pointers handed out by rec_get_call and
 * rec_get_arg stay valid until rec_reset. Every function is thread-safe.
 *
 * From the environment, for clients in another process (scripts) that cannot
 * reach this API:
 *   TOLVEX_RECORDING_LOG      names a file (a Windows path) to which every
 *           call appends one line, when it finishes:
 *             TolvexCameraClose(0xFFFFFFFF80000000) -> 0x00000001
 *           each argument's bits and then the result's, in hex at their own
 *           width (2, 8 or 16 digits). Read at each call; the file is opened
 *           for each line, so several processes may share it.
 *   TOLVEX_RECORDING_RESULTS  results to set, as rec_set_result would:
 *             TolvexCameraOpen=0xFFFFFFFF80001234;TolvexNumCameras=3
 *           a value is a number as strtoull reads it (0x... for hex, a
 *           leading - for a negative one). Applied at load and again by
 *           every rec_reset. An entry that names no SDK function or holds no
 *           number is skipped with a line "! ..." to the log and to stderr.
 */
#ifndef TOLVEX_TESTS_RECORDING_SDK_CONTROL_H
#define TOLVEX_TESTS_RECORDING_SDK_CONTROL_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef RECORDING_SDK_BUILD
#define REC_API __declspec(dllexport)
#else
#define REC_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rec_call_info {
    const char* name;
    uint32_t thread_id;
    int32_t arg_count;
    uint64_t result;                /* bits returned, zero-extended from the result's width */
    uint64_t actctx;                /* GetCurrentActCtx during the call; 0 for none */
    const wchar_t* actctx_manifest; /* its root manifest path; null if not obtainable */
} rec_call_info;

typedef struct rec_arg_info {
    uint64_t bits;
    int32_t width; /* bytes: 1, 4 or 8 */
    int32_t is_null;
    const uint8_t* bytes;
    size_t bytes_size;
    const char* text;
    size_t text_size;
    const wchar_t* wtext;
    size_t wtext_size;
    const uint8_t* out;
    size_t out_size;
    const uint64_t* items;
    size_t item_count;
} rec_arg_info;

enum { REC_RGB_PREVIEW = 0, REC_SNAPSHOT = 1, REC_STREAMING = 2 };

typedef struct rec_registration_info {
    int32_t kind;         /* REC_RGB_PREVIEW, REC_SNAPSHOT, REC_STREAMING */
    int32_t pixel_format; /* RGB preview only, else 0 */
    int32_t id;           /* what the Add returned */
    int32_t removed;
    uint64_t camera;
    uint64_t function;
    uint64_t context;
} rec_registration_info;

/* Clears the log, every setting, the groups and the registrations, then
 * applies TOLVEX_RECORDING_RESULTS. */
REC_API void rec_reset(void);

/* The set functions return 0 when `function` is no camera SDK function. */
REC_API int32_t rec_set_result(const char* function, uint64_t value);
REC_API int32_t rec_set_fill_limit(const char* function, int32_t limit);
/* Element count of pointer argument `arg` of `function`, for capture and fill. */
REC_API int32_t rec_set_count(const char* function, int32_t arg, int32_t count);
REC_API int32_t rec_set_output(const char* function, int32_t arg, const void* bytes, size_t size);

REC_API int32_t rec_call_count(void);
/* Return 0 when the index is out of range. */
REC_API int32_t rec_get_call(int32_t call, rec_call_info* info);
REC_API int32_t rec_get_arg(int32_t call, int32_t arg, rec_arg_info* info);

REC_API int32_t rec_registration_count(void);
REC_API int32_t rec_get_registration(int32_t registration, rec_registration_info* info);
/* Calls the registered function with its context and the given frame address,
 * length and (RGB preview only) fourth value; its result goes to *result.
 * Returns 0 when the index is out of range. */
REC_API int32_t rec_invoke_callback(int32_t registration, uint64_t frame, uint32_t length, uint32_t extra,
                                    int32_t* result);

#ifdef __cplusplus
}
#endif

#endif
