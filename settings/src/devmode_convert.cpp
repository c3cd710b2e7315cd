// Conversion between settings records of different versions and sizes: what an application
// hands in or expects back may be an older, shorter DEVMODEW, with or without our private
// part. Every copy is limited by the bytes the caller actually supplied.
#include <algorithm>
#include <cstring>

#include "settings/settings_record.h"

namespace {

// The header fields read before a record's sizes are known.
struct DevmodeHeader {
    WORD specVersion, driverVersion, size, driverExtra;
};

DevmodeHeader ReadHeader(const DEVMODEW *record) {
    return {record->dmSpecVersion, record->dmDriverVersion, record->dmSize, record->dmDriverExtra};
}

void WriteHeader(DEVMODEW *record, const DevmodeHeader &header) {
    record->dmSpecVersion = header.specVersion;
    record->dmDriverVersion = header.driverVersion;
    record->dmSize = header.size;
    record->dmDriverExtra = header.driverExtra;
}

// A record whose dmSize does not even cover the header up to dmFields cannot be converted:
// its private part would be placed over the header.
bool CoversHeader(const DevmodeHeader &header) {
    return header.size >= DEVMODE_HEADER_BYTES;
}

// Bytes behind a record's public part that the caller really supplied.
DWORD RoomBehindPublic(const DevmodeHeader &header, DWORD supplied) {
    return supplied > header.size ? supplied - header.size : 0;
}

}  // namespace

BOOL SameDevmodeFormat(const DEVMODEW *first, const DEVMODEW *second) {
    if (!first || !second)
        return FALSE;
    return first->dmSpecVersion == second->dmSpecVersion &&
           first->dmDriverVersion == second->dmDriverVersion && first->dmSize == second->dmSize &&
           first->dmDriverExtra == second->dmDriverExtra;
}

WORD DevmodeSpecVersion(const DEVMODEW *record) {
    if (!record)
        return 0;
    switch (record->dmSize) {
        case 188:
            return 0x0320;
        case 212:
            return 0x0400;
        case 220:
            return 0x0401;
        default:
            return record->dmSpecVersion;
    }
}

LONG ConvertDevmode(const DEVMODEW *source, DWORD sourceSize, DEVMODEW *destination,
                    DWORD destinationSize) {
    if (!source || !destination || sourceSize < DEVMODE_HEADER_BYTES ||
        destinationSize < DEVMODE_HEADER_BYTES)
        return -1;
    WORD sourceVersion = DevmodeSpecVersion(source);
    WORD destinationVersion = DevmodeSpecVersion(destination);
    if (sourceVersion == 0 || destinationVersion == 0)
        return -1;
    DevmodeHeader from = ReadHeader(source);
    DevmodeHeader kept = ReadHeader(destination);
    if (!CoversHeader(from) || !CoversHeader(kept))
        return -1;

    DWORD publicBytes = std::min({DWORD(from.size), DWORD(kept.size), sourceSize, destinationSize});
    std::memmove(destination, source, publicBytes);
    kept.specVersion = destinationVersion;
    WriteHeader(destination, kept);

    DWORD privateBytes =
        std::min({DWORD(from.driverExtra), DWORD(kept.driverExtra),
                  RoomBehindPublic(from, sourceSize), RoomBehindPublic(kept, destinationSize)});
    std::memmove(reinterpret_cast<unsigned char *>(destination) + kept.size,
                 reinterpret_cast<const unsigned char *>(source) + from.size, privateBytes);
    return static_cast<LONG>(publicBytes + privateBytes);
}

BOOL CopyDevmodeOut(const DRIVER_DEVMODE *ours, const DEVMODEW *in, DWORD inSize, DEVMODEW *out,
                    DWORD outSize) {
    if (!ours || !out)
        return FALSE;
    DevmodeHeader own = ReadHeader(&ours->dm);
    DWORD ownBytes = std::min<DWORD>(DWORD(own.size) + own.driverExtra, sizeof(DRIVER_DEVMODE));
    if (!in) {
        if (outSize < ownBytes)
            return FALSE;
        std::memcpy(out, ours, ownBytes);
        return TRUE;
    }
    if (inSize < DEVMODE_HEADER_BYTES)
        return FALSE;
    DevmodeHeader theirs = ReadHeader(in);
    if (!CoversHeader(theirs) || !CoversHeader(own))
        return FALSE;
    DevmodeHeader format = own;
    if (theirs.size < own.size) {
        format.specVersion = theirs.specVersion;
        format.size = theirs.size;
    }
    if (theirs.driverExtra < own.driverExtra) {
        format.driverVersion = theirs.driverVersion;
        format.driverExtra = theirs.driverExtra;
    }
    // An output that cannot hold the format it is about to claim is refused untouched.
    if (outSize < DEVMODE_HEADER_BYTES || outSize < DWORD(format.size) + format.driverExtra)
        return FALSE;
    WriteHeader(out, format);
    return ConvertDevmode(&ours->dm, sizeof(DRIVER_DEVMODE), out, outSize) > 0;
}
