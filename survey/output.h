#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <streambuf>
#include <system_error>
#include <vector>

// Standard output or standard error as a stream buffer over a device that
// writes raw bytes. What the stream holds goes out in one write at each
// flush, however long, so a prompt, a report line or a message reaches its
// reader whole; a partial write is carried on, an interrupted one tried
// again, and a device that does not block is waited for. A failed write
// fails the stream, and the failure is kept for the caller to tell.
class OutputBuffer : public std::streambuf {
public:
    struct Device {
        // Writes some of the bytes and returns how many; 0 with `error` set
        // when the write failed, was interrupted, or would have blocked.
        std::function<std::size_t(std::span<const char>, std::error_code&)> write;
        // Returns once a device that does not block can take more.
        std::function<void()> wait_until_writable;
    };

    explicit OutputBuffer(Device writer);

    // The failure of the first write that failed, if one did.
    [[nodiscard]] std::error_code failure() const { return error; }

protected:
    int_type overflow(int_type character) override;
    int sync() override;

private:
    bool write_held();
    void make_room();

    Device device;
    // Room for any prompt or report line; grows for a longer message, which
    // must still go out whole.
    std::vector<char> buffer = std::vector<char>(8192);
    std::error_code error;
};
