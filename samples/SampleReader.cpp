#include "samples/SampleReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrelo::sampleReader
{
namespace
{
// A read-only stream over a file descriptor that is known to be a regular file.
class RegularFileInputStream final : public juce::InputStream
{
public:
    RegularFileInputStream (int descriptor, int64_t size) noexcept
        : fd (descriptor), totalLength (size)
    {
    }

    ~RegularFileInputStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override { return position >= totalLength; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = std::max<juce::int64> (0, newPosition);
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        if (destBuffer == nullptr || maxBytesToRead <= 0)
            return 0;

        auto* dest = static_cast<char*> (destBuffer);
        int total = 0;

        while (total < maxBytesToRead)
        {
            const auto got = ::pread (fd, dest + total, (size_t) (maxBytesToRead - total), (off_t) position);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            total += (int) got;
            position += got;
        }

        return total;
    }

private:
    int fd;
    juce::int64 totalLength;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (RegularFileInputStream)
};

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return nullptr;

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return nullptr;
    }

    const auto flags = ::fcntl (fd, F_GETFL);

    if (flags >= 0)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);

    return std::make_unique<RegularFileInputStream> (fd, (int64_t) info.st_size);
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty()
        && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}

std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    try
    {
        for (auto* format : formats)
        {
            if (format == nullptr || ! format->canHandleFile (file))
                continue;

            auto stream = openRegularFile (file);

            if (stream == nullptr)
                return nullptr;

            const auto fileBytes = (int64_t) stream->getTotalLength();
            std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));

            if (reader == nullptr)
                continue;

            // The readers of uncompressed files take the header's length as it is and deliver
            // silence for the frames past the end of the file.
            // A header beyond the limits of a real sample is left as it is: checkReader refuses it.
            if (! format->isCompressed() && reader->numChannels <= maxChannels && reader->bitsPerSample <= maxBitsPerSample)
            {
                const auto frameBytes = (int64_t) reader->numChannels * (int64_t) reader->bitsPerSample / 8;
                reader->lengthInSamples = framesHeldInBytes (reader->lengthInSamples, fileBytes, frameBytes);
            }

            return reader;
        }
    }
    catch (const std::bad_alloc&)
    {
    }

    return nullptr;
}

int64_t framesHeldInBytes (int64_t headerFrames, int64_t fileBytes, int64_t frameBytes) noexcept
{
    if (frameBytes < 1 || fileBytes < 0)
        return headerFrames;

    return std::min (headerFrames, fileBytes / frameBytes + (fileBytes % frameBytes != 0 ? 1 : 0));
}

ReaderFacts checkReader (const juce::AudioFormatReader& reader) noexcept
{
    ReaderFacts facts;
    const auto channels = (int64_t) reader.numChannels;
    const auto length = (int64_t) reader.lengthInSamples;
    const auto rate = reader.sampleRate;

    // A sample width below 8 bits cannot be decoded by any of the formats (some readers would
    // divide by a zero frame size). The header limits come first: nothing below may be sized by a
    // damaged header.
    if (channels < 1 || channels > (int64_t) maxChannels || length < 1 || ! std::isfinite (rate) || rate < minSampleRate
        || reader.bitsPerSample < 8 || reader.bitsPerSample > maxBitsPerSample)
        return facts;

    facts.durationSeconds = (double) length / rate;

    if (facts.durationSeconds > maxDurationSeconds)
    {
        facts.check = ReaderCheck::tooLong;
        return facts;
    }

    if (length > maxFrames || length > std::numeric_limits<int64_t>::max() / (channels * 4))
    {
        facts.check = ReaderCheck::tooLargeToLoad;
        return facts;
    }

    facts.decodedBytes = channels * length * 4;
    facts.check = facts.decodedBytes > maxDecodedBytes ? ReaderCheck::tooLargeDecoded : ReaderCheck::ok;
    return facts;
}
} // namespace vantrelo::sampleReader
