// The printer's reading of its byte stream: command by command against its command language,
// fed in pieces as the bytes arrive from a file or a pipe. What it reads it tells a listener
// (the sheet picture, the status block); what breaks the language it reports as a violation at
// the byte offset where the stream departs from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace emulator {

struct SheetSetup {
    int format = 0;  // 1: second sheet format (paper 258), 2: first
    int copies = 0;
    int images = 0;  // images per plane
    int overcoat = 0;
    int width = 0;  // the sheet's plane geometry: bytes per line and lines of a full-sheet plane
    int lines = 0;
};

struct PlaneHeader {
    int plane = 0;  // 1, 2, 3
    int image = 0;  // 1 .. images of the sheet
    int x = 0, y = 0;
    int width = 0;  // bytes per line
    int lines = 0;
};

struct Violation {
    uint64_t offset = 0;
    std::string expected;
    std::string found;
    std::string Text() const;  // "offset N: expected ..., found ..."
};

// What the checker has read, in stream order. A listener may stop the reading (an aborted job)
// by returning false from PlaneLine.
class StreamListener {
  public:
    virtual ~StreamListener() = default;
    virtual void JobStart(uint64_t /*offset*/) {}
    // A sheet begins, after its set-up.
    virtual void SheetStart(const SheetSetup & /*setup*/) {}
    virtual void PlaneStart(const PlaneHeader & /*header*/) {}
    virtual bool PlaneLine(const PlaneHeader & /*header*/, int /*line*/, const BYTE * /*bytes*/) {
        return true;
    }
    virtual void SheetEnd() {}
};

// Hands what the checker reads to several listeners in turn; the first that stops the reading
// stops it for all.
class ListenerChain : public StreamListener {
  public:
    void Add(StreamListener &listener) { listeners_.push_back(&listener); }
    void JobStart(uint64_t offset) override {
        for (StreamListener *listener : listeners_)
            listener->JobStart(offset);
    }
    void SheetStart(const SheetSetup &setup) override {
        for (StreamListener *listener : listeners_)
            listener->SheetStart(setup);
    }
    void PlaneStart(const PlaneHeader &header) override {
        for (StreamListener *listener : listeners_)
            listener->PlaneStart(header);
    }
    bool PlaneLine(const PlaneHeader &header, int line, const BYTE *bytes) override {
        for (StreamListener *listener : listeners_)
            if (!listener->PlaneLine(header, line, bytes))
                return false;
        return true;
    }
    void SheetEnd() override {
        for (StreamListener *listener : listeners_)
            listener->SheetEnd();
    }

  private:
    std::vector<StreamListener *> listeners_;
};

class StreamChecker {
  public:
    explicit StreamChecker(StreamListener &listener) : listener_(listener) {}

    // Reads the next piece of the stream. False once the stream is refused (or the listener
    // stopped it); later pieces are then ignored.
    bool Feed(const BYTE *bytes, size_t count);
    // The end of the stream: true when the stream is a complete, valid job.
    bool Finish();

    bool Stopped() const { return stopped_; }
    bool ListenerStopped() const { return listenerStopped_; }
    const std::vector<Violation> &Violations() const { return violations_; }
    uint64_t Offset() const { return offset_; }
    int Jobs() const { return jobs_; }

  private:
    enum class State { JobStart, BetweenSheets, InSheet, PlaneData };

    void Refuse(uint64_t offset, std::string expected, std::string found);
    void CollectFound(const BYTE *bytes, size_t count);
    void RefuseFound();
    void Note(uint64_t offset, std::string expected, std::string found);
    std::string Expected() const;
    bool Allowed(BYTE code) const;
    size_t CommandLength(BYTE code) const;
    void Command();
    void SheetSetupCommand();
    void PlaneHeaderCommand();
    void StartSheet();
    size_t PlaneBytes(const BYTE *bytes, size_t count);

    StreamListener &listener_;
    State state_ = State::JobStart;
    bool stopped_ = false, listenerStopped_ = false;
    uint64_t offset_ = 0;          // of the next byte fed
    uint64_t commandOffset_ = 0;   // where the command being collected began
    BYTE command_[32] = {};        // the command being collected
    size_t commandCollected_ = 0;  // its bytes so far
    int jobs_ = 0;
    SheetSetup setup_;
    PlaneHeader plane_;  // the one whose data is being read, or the last one
    int nextPlane_ = 1, nextImage_ = 1;
    std::vector<BYTE> line_;  // the plane line being collected
    size_t lineCollected_ = 0;
    int linesDone_ = 0;
    std::vector<Violation> violations_;
    // Bytes that are no command, collected to be shown before the stream is refused.
    bool collectingFound_ = false, noStream_ = false;
    Violation noCommand_;
    std::vector<BYTE> found_;
};

// The full-sheet plane of a sheet format (bytes per line, lines): the printer's plane geometry,
// within which every image of a sheet lies. False for a format the printer does not have.
bool SheetGeometry(int format, int &width, int &lines);

}  // namespace emulator
