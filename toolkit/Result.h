#pragma once

namespace MV {

// Holds a value, an error, or neither (a result whose work has not run, or a
// valueless success). It never throws: callers test hasError() before they
// read the value, which reads as a default T when absent.
template <typename T, typename E = int>
class Result {
public:
    Result() = default;

    static Result fromValue(const T& value) {
        Result result;
        result.hasValue_ = true;
        result.value_ = value;
        return result;
    }

    static Result fromError(const E& error) {
        Result result;
        result.hasError_ = true;
        result.error_ = error;
        return result;
    }

    // Clears both parts and releases the value.
    void reset() { *this = Result(); }

    bool hasError() const { return hasError_; }
    const E& error() const { return error_; }
    bool hasValue() const { return hasValue_; }
    const T& value() const { return value_; }

private:
    bool hasError_ = false;
    E error_{};
    bool hasValue_ = false;
    T value_{};
};

// The form without a value: an optional error only.
template <typename E>
class Result<void, E> {
public:
    Result() = default;

    static Result fromError(const E& error) {
        Result result;
        result.hasError_ = true;
        result.error_ = error;
        return result;
    }

    void reset() { *this = Result(); }

    bool hasError() const { return hasError_; }
    const E& error() const { return error_; }
    bool hasValue() const { return false; }

private:
    bool hasError_ = false;
    E error_{};
};

}  // namespace MV
