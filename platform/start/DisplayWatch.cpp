// The program's own connection as the watch sees it: a question out, and when the last one
// answered was asked; the watch's own connection and the windows are kept apart.
#include "platform/start/DisplayWatch.h"

namespace platform {

DisplayWatch::DisplayWatch(XDisplayName name, const std::filesystem::path& authorityFile)
    : m_own(std::move(name), authorityFile, m_windows) {}

void DisplayWatch::useProgramConnection(AnswerLook answered) {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_programAnswered = std::move(answered);
    m_program.used = static_cast<bool>(m_programAnswered);
}

void DisplayWatch::programAsked(std::uint64_t question) {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_programQuestion = question;
    m_program.out = Clock::now();
}

DisplayWatch::ProgramAnswers DisplayWatch::program() const {
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_program;
}

DisplayWatch::ProgramAnswers DisplayWatch::lookAtProgram() {
    std::optional<std::uint64_t> question;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        question = m_programQuestion;
    }
    // The look takes the connection's own lock a moment, never waits on the display. It was
    // set before the question was asked.
    const bool answered = question && m_programAnswered(*question);
    const std::lock_guard<std::mutex> guard(m_lock);
    if (answered && m_programQuestion == question) {
        m_programQuestion.reset();
        m_program.asked = m_program.out;
        m_program.answered = Clock::now();
        m_program.out.reset();
    }
    return m_program;
}

} // namespace platform
