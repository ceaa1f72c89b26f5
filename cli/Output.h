// Text to the terminal: results on stdout, messages on stderr, and the upload's progress.
#pragma once

#include <QString>

void Out(const QString& line);
void Err(const QString& line);
bool StdoutIsTerminal();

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
