/*
 * Sets up the create-invite form for tests without the rest of the app and drives it through a
 * headless UI. The form's bindings, dismiss action and upload workers all lead back to fields of
 * the fixture, so a test acts on the driver and then reads those fields or the rig's stores.
 * Settings and clock must be prepared before the form is shown if its initial state is to depend
 * on them. Uploads are queued and run only when a test asks for it.
 */
#pragma once

#include "CalendarViewFixture.h"
#include "Platform/CloudKit/Container.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Calendar/CreateInviteView.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "tests/Tandri/Sync/SyncEntryRig.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tandri::test_support {

// The first node of the kind whose text (a control's title or placeholder)
// matches, topmost layer first.
inline const platform::ui::Node* firstControl(platform::ui::HeadlessDriver& driver,
                                              platform::ui::NodeKind kind, const std::string& title) {
    using platform::ui::Node;
    // Depth first, a node before its children. It is a std::function because the lambda has to
    // call itself by name, which it does through the reference capture.
    const std::function<const Node*(const Node&)> search = [&](const Node& node) -> const Node* {
        if (node.kind == kind && (node.text == title || node.details().placeholder == title))
            return &node;
        for (const auto& child : node.children)
            if (const Node* found = search(child))
                return found;
        return nullptr;
    };
    // Layers are stacked bottom to top, so the reverse walk finds a control of an open sheet or
    // alert before one of the form beneath it.
    for (auto layer = driver.runtime().layers().rbegin(); layer != driver.runtime().layers().rend(); ++layer)
        if (const Node* found = search(layer->tree))
            return found;
    return nullptr;
}

// The create-invite form on its own over the sync rig's store, in-memory
// calendar store and settings, paired with "_partner", on Wednesday
// 11 March 2026 in Berlin. Upload jobs wait in `workers` until run.
class CreateInviteFormFixture : public CalendarViewFixture {
protected:
    using Date = platform::Date;
    using Node = platform::ui::Node;

    CreateInviteFormFixture() {
        setNow(at(2026, 3, 11, 9, 30));
        rig.settings.setPartnerShareOwnerID("_partner");
    }

    // The view's environment and the sync rig keep separate clocks. Both must move together, or
    // the form and the services would disagree on what is past.
    void setNow(Date now) {
        setToday(now);
        rig.clock->set(now);
    }

    std::unique_ptr<platform::ui::HeadlessDriver>
    show(platform::persistence::ModelContext* context = nullptr) {
        // A test can pass its own context, such as one backed by a file; the rig's is the default.
        auto* store = context ? context : &rig.context();
        platform::ui::EnvironmentValues values = environment(AppLanguage::english);
        // The shared pointer has an empty owner, so it only points at the rig's settings and never
        // deletes them. The rig must outlive the driver.
        values.set(settingsKey, std::shared_ptr<SettingsStore>(std::shared_ptr<void>{}, &rig.settings));
        values.set(platform::ui::dismissKey, platform::ui::DismissAction{[this] { ++dismissals; }});
        values.set(cloudCallWorkersKey, &uploadWorkers);
        auto driver = std::make_unique<platform::ui::HeadlessDriver>(
            actor,
            [this, store] {
                // The bindings read and write the fixture's fields, which lets a test see the day
                // and mode that the form leaves behind.
                return platform::ui::view(CreateInviteView{
                    platform::ui::Binding<Date>([this] { return selectedDate; },
                                                [this](Date value) { selectedDate = value; }),
                    platform::ui::Binding<CalendarMode>([this] { return mode; },
                                                        [this](CalendarMode value) { mode = value; }),
                    store, &rig.services});
            },
            values);
        driver->runUntilIdle();
        return driver;
    }

    static const Node* control(platform::ui::HeadlessDriver& driver, platform::ui::NodeKind kind,
                               const std::string& title) {
        return firstControl(driver, kind, title);
    }
    static Date pickerDate(platform::ui::HeadlessDriver& driver, const std::string& title) {
        return control(driver, platform::ui::NodeKind::datePicker, title)->details().date.get();
    }
    static void pick(platform::ui::HeadlessDriver& driver, const std::string& title, Date date) {
        const Node* picker = control(driver, platform::ui::NodeKind::datePicker, title);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(picker) << title;
        driver.runtime().dispatch(platform::ui::UiEvent{picker->path, platform::ui::UiEventKind::setDate,
                                                        std::to_string(date.secondsSinceReferenceDate)});
        driver.runUntilIdle();
    }
    static void typeInto(platform::ui::HeadlessDriver& driver, const std::string& placeholder,
                         const std::string& text) {
        const Node* field = control(driver, platform::ui::NodeKind::textField, placeholder);
        // The title is a single-line field and the notes may be a multi-line editor, so both kinds
        // are tried.
        if (!field)
            field = control(driver, platform::ui::NodeKind::textEditor, placeholder);
        ASSERT_TRUE(field) << placeholder;
        driver.type(field->path, text);
    }
    static void sendForm(platform::ui::HeadlessDriver& driver) {
        driver.tap(*driver.find("create-invite-send-button"));
    }
    // A missing error node reads as an empty string, so comparing with "" checks that no error is
    // shown.
    static std::string errorText(const platform::ui::HeadlessDriver& driver) {
        const auto id = driver.find("create-invite-error");
        return id ? driver.readText(*id) : "";
    }
    void runWorkers() {
        // The queue is emptied before the jobs run, so a job that queues another cannot disturb
        // the loop; the new one waits for the next call. Afterwards the actor handles what the
        // jobs posted back to it.
        for (auto& job : std::exchange(workers, {}))
            job();
        actor.runUntilIdle();
    }

    SyncEntryRig rig;
    Date selectedDate = at(2026, 3, 11);
    CalendarMode mode = CalendarMode::week;
    int dismissals = 0;
    std::vector<std::function<void()>> workers;
    // Keeps each upload in the queue instead of starting a thread, which makes the moment of the
    // upload a decision of the test.
    CloudCallWorkers uploadWorkers{actor,
                                   [this](std::function<void()> job) { workers.push_back(std::move(job)); }};
};

} // namespace tandri::test_support
