// Prints the occurrences ical.js finds in iCalendar files, one line each:
// "<uid> <start> <end> <recurrence id>" in Unix seconds (floating times and
// dates read as UTC), for those that start no later than <to> and end after
// <from>. Usage: node ical-occurrences.mjs <from> <to> <file>...
import ICAL from 'ical.js';
import { readFileSync } from 'node:fs';

const [from, to, ...files] = process.argv.slice(2);
const lines = [];
for (const file of files) {
    const calendar = new ICAL.Component(ICAL.parse(readFileSync(file, 'utf8')));
    ICAL.TimezoneService.reset();
    for (const zone of calendar.getAllSubcomponents('vtimezone'))
        ICAL.TimezoneService.register(zone);
    const components = calendar.getAllSubcomponents('vevent');
    for (const master of components.filter((component) => !component.hasProperty('recurrence-id'))) {
        const event = new ICAL.Event(master);
        for (const changed of components)
            if (changed.hasProperty('recurrence-id') && changed.getFirstPropertyValue('uid') === event.uid)
                event.relateException(changed);
        const print = (recurrenceId, start, end) => {
            if (start.toUnixTime() <= Number(to) && end.toUnixTime() > Number(from))
                lines.push(`${event.uid} ${start.toUnixTime()} ${end.toUnixTime()} ${recurrenceId.toUnixTime()}`);
        };
        if (!event.isRecurring()) {
            print(event.startDate, event.startDate, event.endDate);
            continue;
        }
        const expansion = event.iterator();
        for (let next = expansion.next(); next && next.toUnixTime() <= Number(to); next = expansion.next()) {
            const details = event.getOccurrenceDetails(next);
            print(details.recurrenceId, details.startDate, details.endDate);
        }
    }
}
console.log(lines.sort().join('\n'));
