/*
 * The one way a procedure of the program says it failed: a Failure holds the
 * errno of the system call that failed (0 where no system call did; below 0,
 * a kind of failure of the program's own that callers tell apart, such as a
 * save refused because the catalogue changed on disk) and a message a person
 * can read. A procedure that can fail returns a Status (done or a Failure)
 * or a Result<T> (a value or a Failure); both are [[nodiscard]], so a
 * failure can never be dropped by accident. Lists of problems (a CSV file's
 * rows) are lists of Failure.
 *
 * Messages follow one form: they say what could not be done and why, and
 * never end with a full stop, so that a caller can put them into a sentence
 * of its own ("Could not save videos.dat: <message>. Nothing was changed.").
 */
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <variant>

namespace korvanel {

struct [[nodiscard]] Failure {
    int error = 0;        // the errno of the system call that failed, 0, or a kind below 0
    std::string message;  // what a person is told

    // A failure of a system call: its errno and the system's words for it.
    static Failure ofErrno(int error) { return Failure{error, std::strerror(error)}; }
    // A failure with a message of the program's own, no system call behind it.
    static Failure because(std::string message) { return Failure{0, std::move(message)}; }
};

// Done, or the failure that stopped it.
class [[nodiscard]] Status {
  public:
    Status() = default;                                                       // done
    Status(Failure failure) : failure_(std::move(failure)), failed_(true) {}  // NOLINT

    static Status done() { return Status(); }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return !failed_; }
    const Failure& failure() const { return failure_; }
    const std::string& message() const { return failure_.message; }
    int error() const { return failure_.error; }

  private:
    Failure failure_;
    bool failed_ = false;
};

// A value, or the failure that kept it from being made.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}            // NOLINT
    Result(Failure failure) : held_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

    bool ok() const { return held_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(held_); }
    const T& value() const& { return std::get<0>(held_); }
    T&& value() && { return std::get<0>(std::move(held_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Failure& failure() const { return std::get<1>(held_); }
    const std::string& message() const { return failure().message; }
    int error() const { return failure().error; }
    // The failure alone, as a Status (for a caller that only passes it on).
    Status status() const { return ok() ? Status() : Status(failure()); }

  private:
    std::variant<T, Failure> held_;
};

}  // namespace korvanel
