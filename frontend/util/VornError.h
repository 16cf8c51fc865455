// TVornError: a failure raised to the user, of a file (the log's save) or of
// the settings. `Message()` is the program's text for it ("Cannot create file
// /home/ann/run.log", "Failed to set data for 'BufSize'"); `Cause()` is what
// the system reported underneath it ("Cannot create folder
// '/home/ann/.config/Quorvane': Not a directory"), or empty.
#pragma once

#include <QString>

#include <stdexcept>

class TVornError : public std::runtime_error {
public:
    explicit TVornError(const QString& AMessage, const QString& ACause = QString())
        : std::runtime_error(AMessage.toStdString()), FMessage(AMessage), FCause(ACause) {}

    const QString& Message() const { return FMessage; }
    const QString& Cause() const { return FCause; }

private:
    QString FMessage;
    QString FCause;
};

// The names the log report and the settings raise it under.
using TFileError = TVornError;
using TRegistryError = TVornError;
