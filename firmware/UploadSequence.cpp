/*
 * A state machine that decides the next upload command and sends nothing itself. The caller calls
 * start() once, gives the worker the command that commandOf makes of the returned Step, and feeds
 * each answer to onNotification, which returns the next Step until one is finished. The states run
 * from Idle through Boot, Erase, Blocks and LastBlock to Done, and a failure answer goes straight
 * to Done. Flags set on the way let bootloader() tell afterwards what condition the module may be
 * in.
 */
#include "firmware/UploadSequence.h"

#include <QCoreApplication>

#include "device/DeviceNotice.h"
#include "device/LineSpeeds.h"

QString UploadSequence::Message(int result) {
    switch (result) {
        case Ok:
            return QCoreApplication::translate("UploadSequence", "Прошивка прошла успешно");
        case ImageFailed:
            return QCoreApplication::translate("UploadSequence",
                                               "Не удалось получить файл прошивки");
        case BootFailed:
            return QCoreApplication::translate("UploadSequence", "Ошибка перехода к бутлоадеру");
        case EraseFailed:
            return QCoreApplication::translate("UploadSequence", "Ошибка стирания прошивки");
        case BlockFailed:
            return QCoreApplication::translate("UploadSequence",
                                               "Ошибка записи очередного блока прошивки");
        case WorkerLost:
            return QCoreApplication::translate("UploadSequence",
                                               "Прошивка прервана: связь с прибором потеряна");
        case Interrupted:
            return QCoreApplication::translate("UploadSequence", "Прошивка прервана");
        default:
            // A code outside the enum gives an empty string, which FirmwareController's upload
            // command takes as nothing to show.
            return {};
    }
}

QString UploadSequence::SpeedRefusedMessage() {
    return QCoreApplication::translate("UploadSequence", "Прошивка возможна только на скорости %1")
        .arg(kFirmwareSpeed);
}

QString UploadSequence::VersionRefusedMessage(const QString& version) {
    return QCoreApplication::translate(
               "UploadSequence",
               "Прошивка невозможна: версия прибора %1, прошивать можно только версии ниже 046")
        .arg(version);
}

QString UploadSequence::StoppedMessage(int written, int count) {
    return QCoreApplication::translate(
               "UploadSequence",
               "Прошивка остановлена: записано блоков %1 из %2, блок 0 не записан.")
        .arg(written)
        .arg(count);
}

// A negative count becomes 0, so start() ends it as ImageFailed like an empty image.
UploadSequence::UploadSequence(int blockCount) : m_count(blockCount < 0 ? 0 : blockCount) {}

// A snapshot of the progress with command left at 0 and block at -1. Returned as it is, it tells
// the caller to give nothing; the other methods fill in a command on top of it.
UploadSequence::Step UploadSequence::current() const {
    Step step;
    step.position = m_position;
    step.maximum = m_maximum;
    step.finished = m_state == State::Done;
    step.result = m_result;
    step.written = m_written;
    return step;
}

UploadSequence::Bootloader UploadSequence::bootloader() const {
    // Success is tested first because m_erased stays set after the last block. The state is tested
    // too, since m_result is already Ok before the upload has ended.
    if (m_state == State::Done && m_result == Ok) return Bootloader::No;
    if (m_erased) return Bootloader::Yes;
    return m_bootGiven ? Bootloader::Maybe : Bootloader::No;
}

UploadSequence::Step UploadSequence::finish(int result) {
    m_state = State::Done;
    m_result = result;
    return current();
}

UploadSequence::Step UploadSequence::blockFailed() {
    // m_inFlight still names the refused block, and m_written is not raised, so the report counts
    // confirmed blocks only.
    m_failedBlock = m_inFlight;
    return finish(BlockFailed);
}

UploadSequence::Step UploadSequence::writeBlock(int block) {
    // The step copies the progress here, so callers must update m_position, m_maximum and
    // m_written before calling.
    m_inFlight = block;
    Step step = current();
    step.command = cmdWriteBlock;
    step.block = block;
    return step;
}

WorkerCommand UploadSequence::commandOf(const Step& step, const QStringList& lines,
                                        ReceiverHandle upload) {
    switch (step.command) {
        case cmdBootloader:
            return WorkerCommand::bootloader(upload);
        case cmdErase:
            return WorkerCommand::erase(upload);
        case cmdWriteBlock:
            // lines must hold an entry for every block the sequence was built for, because at()
            // requires a valid index.
            return WorkerCommand::writeBlock(lines.at(step.block), upload);
        default:
            return WorkerCommand::of(step.command);
    }
}

UploadSequence::Step UploadSequence::start() {
    // A second call gives no command, so "+BL" is not asked for twice.
    if (m_state != State::Idle) return current();
    if (m_count == 0) return finish(ImageFailed);
    m_state = State::Boot;
    // Set as the command is handed out, before any answer: from here a failure counts as Maybe,
    // because the module may have acted on it.
    m_bootGiven = true;
    Step step = current();
    step.command = cmdBootloader;
    return step;
}

UploadSequence::Step UploadSequence::onNotification(int code) {
    switch (m_state) {
        case State::Boot:
            if (code == ntBootFailed) return finish(BootFailed);
            // Leaving the switch returns the unchanged progress without a command, so a stray code
            // cannot move the sequence on.
            if (code != ntBootOk) break;
            m_bootConfirmed = true;
            m_state = State::Erase;
            {
                // The braces around this end the scope of step before the next case label, as C++
                // forbids jumping past its initialisation.
                Step step = current();
                step.command = cmdErase;
                return step;
            }
        case State::Erase: {
            if (code == ntEraseFailed) return finish(EraseFailed);
            if (code != ntEraseOk) break;
            m_erased = true;
            // The maximum stays 0 until now, which keeps ShowProgress from touching the bar before
            // there are blocks to count.
            m_maximum = m_count;
            m_position = 1;
            // A single block is block 0, written straight away as the last one.
            const int block = m_count == 1 ? 0 : 1;
            m_state = block == 0 ? State::LastBlock : State::Blocks;
            m_next = block + 1;
            Step step = writeBlock(block);
            step.writing = true;
            return step;
        }
        case State::Blocks:
            if (code == ntBlockFailed) return blockFailed();
            if (code != ntBlockOk) break;
            ++m_written;
            // With 4 blocks, m_next is 2 while block 1 is in flight. Its answer sends block 2 at
            // position 3, the next sends block 3 at position 4, and then m_next is 4 and block 0
            // follows.
            if (m_next < m_count) {
                const int block = m_next++;
                m_position = m_next;
                return writeBlock(block);
            }
            // The position stays where it was for block 0; only the state changes, so that the
            // next good answer completes the upload.
            m_state = State::LastBlock;
            return writeBlock(0);
        case State::LastBlock:
            if (code == ntBlockFailed) return blockFailed();
            if (code != ntBlockOk) break;
            // Block 0 is counted before finish() takes its snapshot, so the final step reports all
            // blocks as written.
            ++m_written;
            return finish(Ok);
        case State::Idle:
        case State::Done:
            break;
    }
    return current();
}
