#pragma once
// A disk job's windows as a test sees them: the choices it is given, and every status line,
// progress report, message, question and completion picture it shows, in order. Questions get
// the test's answer (Abort by default); abortWhen decides the Abort button.
#include <functional>
#include <string>
#include <vector>

#include "gui/logic/DiskJobs.h"

namespace morvane_test {

class RecordingJobWindows : public Tarvelin::JobWindows {
public:
    Tarvelin::ReadJobChoices read;
    Tarvelin::WriteJobChoices write;
    Tarvelin::WriteOptions options;
    std::function<Tarvelin::MessageAnswer(const Tarvelin::MessageBoxText&)> answer;
    std::function<bool(const RecordingJobWindows&)> abortWhen;

    std::vector<std::wstring> statuses;
    std::vector<int> ranges;
    std::vector<Tarvelin::TrackProgress> tracks;
    std::vector<Tarvelin::MessageBoxText> messages;
    std::vector<Tarvelin::MessageBoxText> questions;
    std::vector<Tarvelin::CompletionKind> completions;
    std::vector<std::wstring> notes;  // one per completion picture
    bool ending = false;              // the program was told to end
    std::vector<Tarvelin::SectorMap> maps;
    std::vector<std::vector<std::string>> damagedFiles;
    std::vector<std::wstring> filesOffered;  // the images whose files the end picture offers to save
    int portInUseReports = 0;
    int optionReads = 0;
    int abortChecks = 0;
    int tracksWhenAbortSeen = -1;  // how many reports were shown when Abort was first answered

    Tarvelin::ReadJobChoices readChoices() override { return read; }
    Tarvelin::WriteJobChoices writeChoices() override { return write; }
    Tarvelin::WriteOptions writeOptions() override {
        ++optionReads;
        return options;
    }
    void setStatus(const std::wstring& text) override { statuses.push_back(text); }
    void setProgressRange(int end) override { ranges.push_back(end); }
    void showTrack(const Tarvelin::TrackProgress& progress) override { tracks.push_back(progress); }
    bool abortRequested() override {
        ++abortChecks;
        const bool abort = abortWhen && abortWhen(*this);
        if (abort && tracksWhenAbortSeen < 0) tracksWhenAbortSeen = int(tracks.size());
        return abort;
    }
    void showMessage(const Tarvelin::MessageBoxText& box) override { messages.push_back(box); }
    Tarvelin::MessageAnswer ask(const Tarvelin::MessageBoxText& box) override {
        questions.push_back(box);
        return answer ? answer(box) : Tarvelin::MessageAnswer::Abort;
    }
    void reportPortInUse() override { ++portInUseReports; }
    void showSectorMap(const Tarvelin::SectorMap& map) override { maps.push_back(map); }
    void showDamagedFiles(const std::vector<std::string>& paths) override { damagedFiles.push_back(paths); }
    void offerFileSaving(const std::wstring& imageName, const Tarvelin::SectorMap&) override {
        filesOffered.push_back(imageName);
    }
    void showCompletion(Tarvelin::CompletionKind kind, const std::wstring& note) override {
        completions.push_back(kind);
        notes.push_back(note);
    }
    bool programEnding() override { return ending; }

    // Nothing shown at the end: no message, no picture.
    bool endedSilently() const { return messages.empty() && completions.empty(); }
};

}  // namespace morvane_test
