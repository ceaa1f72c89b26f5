// Text to the terminal: results on stdout, messages on stderr, and the upload's progress.
#pragma once

#include <QString>

void Out(const QString& line);
void Err(const QString& line);
bool StdoutIsTerminal();

class UploadFigures;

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
