// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

namespace velmora::game {

// A failed operation. It ends the running handler; the window layer shows it
// in the error box.
class GameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed file operation, as what failed rather than as words: the window
// layer picks the message the user sees from its kind. what() is a note for a
// developer, never shown.
class IoError : public GameError {
public:
    enum class Kind {
        ReadBeyondEnd, // a file shorter than its records
        DiskFull,      // ENOSPC, EDQUOT
        AccessDenied,  // EACCES, EPERM, EROFS
        Other,         // any other errno, kept in errorCode()
    };

    // The error of a failed call, from its errno.
    explicit IoError(int errorCode) : IoError(kindOf(errorCode), errorCode) {}
    static IoError readBeyondEnd() { return IoError(Kind::ReadBeyondEnd, 0); }

    Kind kind() const noexcept { return m_kind; }
    // The errno it came from; 0 for ReadBeyondEnd.
    int errorCode() const noexcept { return m_errorCode; }

    friend bool operator==(const IoError &a, const IoError &b) noexcept
    {
        return a.m_kind == b.m_kind && a.m_errorCode == b.m_errorCode;
    }

private:
    IoError(Kind kind, int errorCode)
        : GameError(kind == Kind::ReadBeyondEnd ? std::string("IoError: a file shorter than its records")
                                                : "IoError: errno " + std::to_string(errorCode)),
          m_kind(kind), m_errorCode(errorCode)
    {
    }

    static Kind kindOf(int errorCode) noexcept
    {
        switch (errorCode) {
        case ENOSPC:
        case EDQUOT:
            return Kind::DiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return Kind::AccessDenied;
        default:
            return Kind::Other;
        }
    }

    Kind m_kind;
    int m_errorCode;
};

// A picture that is no bitmap the game can show.
class InvalidBitmapError : public GameError {
public:
    InvalidBitmapError() : GameError("invalid bitmap") {}
};

} // namespace velmora::game
