// Text to the terminal: results on stdout, messages on stderr, and the upload's progress.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

void Out(const QString& line);
void Err(const QString& line);
bool StdoutIsTerminal();

class UploadFigures;

// For --json: stdout carries the document alone, so the lines for people (Out) are left out,
// and every message (Err) is also kept for the document; both until the program ends.
void BeginDocumentOutput();
bool DocumentOutput();
QStringList MessagesSoFar();
// The document's bytes on stdout, as they are.
void OutDocument(const QByteArray& bytes);

// On a terminal one bar redrawn in place, on a new line after any message; elsewhere one
// plain line per block written: "Прогресс: 120/286 42% ~0:35".
class ProgressView {
public:
    explicit ProgressView(bool terminal);
    // Nothing before the first block is handed over, nor when the figures have not moved.
    void Show(const UploadFigures& figures);
    // Ends the bar's line.
    void Finish();

private:
    bool m_terminal;
    int m_written = -1;
    qsizetype m_width = 0;  // of the figures last drawn on the terminal
};
