// Text to the terminal: results on stdout, messages on stderr, and the upload's progress.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

void Out(const QString& line);
void Err(const QString& line);
bool StdoutIsTerminal();

// For --json: stdout carries the document alone, so the lines for people (Out) are left out,
// and every message (Err) is also kept for the document; both until the program ends.
void BeginDocumentOutput();
bool DocumentOutput();
QStringList MessagesSoFar();
// The document's bytes on stdout, as they are.
void OutDocument(const QByteArray& bytes);

// On a terminal one bar redrawn in place, on a new line after any message; elsewhere one
// plain line per position.
class ProgressView {
public:
    explicit ProgressView(bool terminal);
    void Show(int position, int maximum);
    // Ends the bar's line; full when the upload succeeded.
    void Finish(bool full);

private:
    bool m_terminal;
    int m_position = -1;
    int m_maximum = -1;
};
