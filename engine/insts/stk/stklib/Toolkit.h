// Root of the sound-model toolkit: the one sampling rate every model shares
// and the error report with its exception.
#pragma once

#include <atomic>

#include "BufferTally.h"

// The exception a toolkit error raises. It carries its own copy of the text so
// that it stays valid after the reporting frame is gone.
class ToolkitError {
public:
    // 0 warning, 1 debugging warning, 2 (or any other value) error.
    enum TYPE : int { WARNING = 0, DEBUG_WARNING = 1, FUNCTION_ARGUMENT = 2 };

    static constexpr int kMaxMessage = 256;

    ToolkitError(const char *message, TYPE type);
    virtual ~ToolkitError() = default;

    // "\n<message>\n\n" on standard output.
    virtual void printMessage();
    virtual const TYPE &getType() { return type_; }
    virtual const char *getMessage() const { return message_; }

private:
    char message_[kMaxMessage + 1];
    TYPE type_;
};

class Toolkit {
public:
    // Objects of the toolkit are tallied whole (see BufferTally): the models
    // keep their lines and meshes inside themselves.
    static void *operator new(std::size_t size) { return Tallied::operator new(size); }
    static void operator delete(void *p) noexcept { Tallied::operator delete(p); }

    Toolkit() = default;
    virtual ~Toolkit() = default;

    static double sampleRate() { return srate.load(std::memory_order_relaxed); }
    // Hz; refused silently unless finite and above zero.
    static void setSampleRate(double rate);

    // A warning is printed to standard error and returns; a debugging warning
    // is dropped; anything else is printed and raised as ToolkitError.
    static void handleError(const char *message, ToolkitError::TYPE type);

    // One note's record of the advice its models gave. The note names it
    // and opens an AdviceScope over it around all it asks of its models.
    struct AdviceLog {
        // More than the toolkit has advice texts: none is ever dropped.
        static constexpr int kMaxAdvice = 64;
        const char *instrument = nullptr;
        int count = 0;
        const char *said[kMaxAdvice] = {};
    };

    // While it lives, the advice given on this thread goes to `log`.
    class AdviceScope {
    public:
        explicit AdviceScope(AdviceLog &log);
        ~AdviceScope();
        AdviceScope(const AdviceScope &) = delete;
        AdviceScope &operator=(const AdviceScope &) = delete;

    private:
        AdviceLog *_outer;
    };

    // Advice about a model's parameter, `model` being its class name (such
    // as "DelayL"). Within an AdviceScope it goes out under the note's
    // instrument name, after the model's, and each advice (known by its
    // format) once per note: a model asked the same thing on every sample
    // says so once. Outside any scope it goes out under the model's name.
    static void advise(const char *model, const char *format, ...) __attribute__((format(printf, 2, 3)));

protected:
    // Read at the moment of each rate-dependent computation, never cached.
    // Notes are made on both the main and the audio thread; every one writes
    // the same engine rate, so relaxed atomic access is all that is needed.
    static std::atomic<double> srate;

private:
    // The log of the note whose models run on this thread, or null.
    static thread_local AdviceLog *adviceLog;
};
