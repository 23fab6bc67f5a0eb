// Errors raised when outside text (a register answer, a journal record, a file field) does not
// hold the value it should: one type for every layer, so the register, the journal and the
// service can be linked into one program.
#pragma once

#include "UserError.h"

#include <QString>
#include <string>

// A text that should hold a number, a date or an encoded record and does not.
class EConvertError : public TUserError {
public:
    explicit EConvertError(const QString& message) : TUserError(message) {}
    explicit EConvertError(const std::string& message) : TUserError(QString::fromStdString(message)) {}
};

// A number that was read but lies outside the values its field can hold.
class ERangeError : public EConvertError {
public:
    using EConvertError::EConvertError;
};
