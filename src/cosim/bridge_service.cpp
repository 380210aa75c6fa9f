// The message service: reads the server's messages and applies its adjustments until one lets
// the run advance. Every number a message carries is checked before it indexes anything, and
// every count against the message's own length.
#include <cmath>
#include <cstring>

#include "airflow/afe.h"
#include "controls/ctrl.h"
#include "cosim/bridge.h"
#include "cosim/cosim.h"
#include "flowmir/fmi.h"
#include "network/airnet.h"
#include "support/error.h"
#include "support/log.h"
#include "support/timeconv.h"
#include "transport/sts.h"

// Seconds in a day: the unit of the server's run-until seconds, and the end time given to a day
// that is finished in full.
enum { DAY = 86400 };

// The payload of the message being served.
struct Msg {
    // Points into the bridge's message buffer just past the header, so it is valid only until the
    // next read overwrites that buffer.
    const uint8_t* p;  // after the header
    // The header's total length less BRIDGE_HEADER; need() measures the server's counts against
    // it.
    int len;           // payload bytes
    int type;
    const char* name;
    // Filled by timestr from stepEndTime, and left empty when timestr fails.
    char when[16];     // time of day of the step, for the trace lines
};

// Field i is the payload's i-th 4-byte word, decoded big-endian: intAt(m, 2) reads bytes 8 to 11.
// There is no bounds check here, so a caller first proves the field exists with need().
static int32_t intAt(const Msg& m, int i)
{
    return bin_int(m.p + 4 * i);
}

// Uses the same word offsets as intAt, but the float is taken in the machine's own layout.
static float floatAt(const Msg& m, int i)
{
    return bin_float(m.p + 4 * i);
}

// The message must hold `words` 4-byte fields; its counts come from the server.
static void need(FlowmirState* fms, const Msg& m, long long words)
{
    // The size is computed in long long so that a large count from the server cannot overflow int.
    // For example, nz = 3 in a zone concentration message needs 3 + 2*3 = 9 words, which is 36
    // payload bytes.
    if (words < 0 || words * 4 > m.len)
        errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: %s of %d bytes is too short for its counts", m.name,
               m.len + BRIDGE_HEADER);
}

// A negative count gets its own message naming the count. The size check then covers `fixed`
// leading words plus `perEntry` words for each entry.
static void needCount(FlowmirState* fms, const Msg& m, int n, int fixed, int perEntry)
{
    if (n < 0) errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: %s with a negative count: %d", m.name, n);
    need(fms, m, fixed + (long long)perEntry * n);
}

// --- zone concentrations -----------------------------------------------------------------

// Sets the contaminant's mass fraction (op nonzero), or adds a mass of it in kg: in every cell
// of a one-dimensional zone, else in the zone's node for the transport to take up.
static void zoneMass(FlowmirState* fms, AirNode* n, int ctm, int op, double value)
{
    // Turns an added mass in kg into a mass-fraction increment by dividing by the node's air mass:
    // 0.002 kg into a node of 10 kg adds 0.0002. A node with no mass gains nothing.
    double add = n->M > 0.0 ? value / n->M : 0.0;
    // A node has one-dimensional cells only when the transport state and its zone map both exist.
    CdZone* z = fms->sts && fms->sts->cdzOf ? fms->sts->cdzOf[n->nr] : nullptr;
    if (z) {
        // Every cell gets the same value, or the same increment, for this contaminant.
        for (int k = 0; k < z->ncells; k++) z->cells[k].Mf[ctm] = op ? value : z->cells[k].Mf[ctm] + add;
    }
    // The node's own fraction changes as well, when its array exists.
    if (n->Mf) n->Mf[ctm] = op ? value : n->Mf[ctm] + add;
    // Marks the concentrations as changed so that they are taken up.
    fms->mfConcsChanged = 1;
}

// The payload holds op, zone count nz and agent k (counted from 1). Then come nz zone numbers,
// followed by nz values.
static void adjZoneConc(FlowmirState* fms, const Msg& m)
{
    need(fms, m, 3);
    int op = intAt(m, 0), nz = intAt(m, 1), k = intAt(m, 2);
    needCount(fms, m, nz, 3, 2);
    // The agent must lie in 1..nctm; it becomes 0-based when passed to zoneMass.
    if (k < 1 || k > fms->nctm) errorf(fms, FATAL, __FILE__, __LINE__, "Invalid agent index: %d", k);
    if (fms->echo > 0) LOG(fms, "%s op %d, nz %d, k %d\n", m.when, op, nz, k);
    for (int i = 0; i < nz; i++) {
        int zone = intAt(m, 3 + i);
        float v = floatAt(m, 3 + nz + i);
        AirNode* n = cosim_zone(fms, zone);
        if (!n) errorf(fms, FATAL, __FILE__, __LINE__, "Invalid zone index: %d, %d", zone, i + 1);
        // Only a set fraction must be non-negative; an added mass may be negative.
        if (!std::isfinite(v) || (op && v < 0.0f))
            errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: invalid concentration %g, zone %d", (double)v, zone);
        if (fms->echo > 1) LOG(fms, "Zone ID %d, CW# %d, M/Mf %g\n", zone, k - 1, (double)v);
        zoneMass(fms, n, k - 1, op, v);
    }
}

// --- node temperatures and humidity ---------------------------------------------------------

static void adjNodes(FlowmirState* fms, const Msg& m)
{
    // One handler serves three message types, chosen by m.type. Each payload holds n, then n node
    // numbers, then n values.
    need(fms, m, 1);
    int n = intAt(m, 0);
    needCount(fms, m, n, 1, 2);
    bool jct = m.type == ADJ_JCT_TEMP_MSG, hr = m.type == ADJ_ZONE_HR_MSG;
    if (fms->echo > 0) LOG(fms, jct ? "%s nj %d\n" : "%s nz %d\n", m.when, n);
    if (hr && fms->echo > 1) LOG(fms, "ZoneID HumidityRatio[kg/kg]\n");
    for (int i = 0; i < n; i++) {
        int nr = intAt(m, 1 + i);
        float v = floatAt(m, 1 + n + i);
        // A setter result of 1 is reported as a bad node number, and any other nonzero result as a
        // bad value.
        int rc = jct ? fmiSetJunctionTemperature(fms, nr, v)
                 : hr ? fmiSetZoneHumRatio(fms, nr, v)
                      : fmiSetZoneTemperature(fms, nr, v);
        if (rc == 1) errorf(fms, FATAL, __FILE__, __LINE__, jct ? "Invalid jct index: %d, %d" : "Invalid zone index: %d, %d", nr, i + 1);
        if (rc != 0)
            errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: invalid %s %g, %s %d", hr ? "humidity ratio" : "temperature",
                   (double)v, jct ? "junction" : "zone", nr);
        if (fms->echo > 1) {
            if (hr)
                LOG(fms, "%6d %13.6e\n", nr, (double)v);
            else if (jct)
                LOG(fms, "jct ID %d, T %g\n", nr, (double)v);
            else
                LOG(fms, "Zone ID %d, T %6.2f\n", nr, (double)v);
        }
    }
}

// --- elements and controls ----------------------------------------------------------------

static void adjElement(FlowmirState* fms, const Msg& m)
{
    // The payload holds two words: a path number and an element number.
    need(fms, m, 2);
    int path = intAt(m, 0), elem = intAt(m, 1);
    // A system path's flow comes from its system, not from an element.
    AirLink* l = cosim_path(fms, path);
    // The path must exist and carry none of the air-handling system flags.
    if (!l || (l->flags & (LF_AHS | LF_AHR | LF_AHO | LF_AHX)))
        errorf(fms, FATAL, __FILE__, __LINE__, "Invalid path id: %d", path);
    // The element number must lie in 1..nafe, and the element list must exist.
    if (elem < 1 || elem > fms->nafe || !fms->AfeLst) errorf(fms, FATAL, __FILE__, __LINE__, "Invalid element id: %d", elem);
    LOG(fms, "Bridge: Setting path %d to element %d\n", path, elem);
    l->elem = fms->AfeLst[elem];
    // The path's Flow[1] is zeroed along with the element change.
    l->Flow[1] = 0.0;
}

// The payload holds a control node number and the value to give it.
static void adjControl(FlowmirState* fms, const Msg& m)
{
    need(fms, m, 2);
    int nr = intAt(m, 0);
    float v = floatAt(m, 1);
    if (!std::isfinite(v)) errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: invalid control value %g, node %d", (double)v, nr);
    LOG(fms, "Bridge: Setting control node %d to %f\n", nr, (double)v);
    const FlowmirState::CosimLists& c = fms->cosimLists;
    int set = 0;
    // The list is 1-based. Every input node with that number takes the value, and when none
    // matches, the result is only a warning.
    for (int i = 1; i <= c.ninode; i++)
        if (c.inodes[i]->nr == nr) {
            c.inodes[i]->out = v;
            set++;
        }
    if (!set) errorf(fms, WARNING, __FILE__, __LINE__, "Bridge: no input control node %d", nr);
}

// --- weather and envelope -----------------------------------------------------------------

static void adjWeather(FlowmirState* fms, const Msg& m)
{
    // The five floats come in the order temperature, barometric pressure, wind speed, wind
    // direction and humidity ratio.
    need(fms, m, 5);
    float T = floatAt(m, 0), Pb = floatAt(m, 1), ws = floatAt(m, 2), wd = floatAt(m, 3), W = floatAt(m, 4);
    // Because || stops at the first refusal, later setters are not called, while earlier ones have
    // already applied their values.
    if (fmiSetAmbtTemperature(fms, T) || fmiSetAmbtPressure(fms, Pb) || fmiSetAmbtWndSpd(fms, ws) ||
        fmiSetAmbtWndDir(fms, wd) || fmiSetAmbtHumRatio(fms, W))
        errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: invalid weather: T %g, Pb %g, WS %g, WD %g, HR %g", (double)T,
               (double)Pb, (double)ws, (double)wd, (double)W);
    if (fms->echo > 0) {
        char date[16];
        datestr(fms, fms->dayofy, date);
        LOG(fms, "%s %s\n", date, m.when);
        LOG(fms, "Tambt %g\n", (double)T);
        LOG(fms, "Pbar  %g\n", (double)Pb);
        LOG(fms, "WS    %g\n", (double)ws);
        LOG(fms, "WD    %g\n", (double)wd);
        LOG(fms, "HR    %g\n", (double)W);
    }
}

// The payload holds time, agent count na and path count np, then na agent numbers, then the
// values.
static void adjEnvelope(FlowmirState* fms, const Msg& m)
{
    BridgeState& b = fms->bridge;
    need(fms, m, 3);
    int time = intAt(m, 0), na = intAt(m, 1), np = intAt(m, 2);
    // Both counts are bounded by the bridge's own list sizes, so that ctmList and envList are
    // indexed within them.
    if (na < 0 || na > b.nagent) errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: invalid number of agents: %d", na);
    if (np < 0 || np > b.num_envp)
        errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: invalid number of envelope paths: %d", np);
    // With agents, each path carries na mass fractions; with none, each carries one wind pressure.
    // For na = 2 and np = 3 the message needs 3 + 2 + 6 = 11 words.
    need(fms, m, 3 + na + (long long)np * (na > 0 ? na : 1));
    if (fms->echo > 0) {
        LOG(fms, "time: %d\n", time);
        LOG(fms, "num_agents: %d\n", na);
        LOG(fms, "num_paths: %d\n", np);
        LOG(fms, na > 0 ? "Recieving envelope Mass Fractions\n" : "Recieving envelope Wind Pressures\n");
    }
    for (int j = 1; j <= na; j++) {
        int agent = intAt(m, 2 + j);
        if (agent < 1 || agent > fms->nctm) errorf(fms, FATAL, __FILE__, __LINE__, "Invalid agent index: %d", agent);
        // ctmList is 1-based and holds 0-based contaminant numbers.
        b.ctmList[j] = agent - 1;
    }
    for (int i = 1; i <= np; i++) {
        // Paths are taken in the bridge's envList order, not named in the message.
        int env = b.envList[i];
        if (env < 1 || env > fms->nenv)
            errorf(fms, FATAL, __FILE__, __LINE__, "Invalid envelope path index: %d, %d", env, i);
        int rc = 0;
        if (na == 0) {
            // With no agent words, the wind pressure for path i sits at word 3 + (i - 1).
            rc = fmiSetEnvelopeWP(fms, env, floatAt(m, 3 + (i - 1)));
        } else {
            // Path i's values start at word 3 + na + (i - 1)*na, so na = 2, i = 2, j = 1 reads
            // word 7. The loop stops at the first refusal.
            for (int j = 1; j <= na && rc == 0; j++)
                rc = fmiSetEnvelopeMF(fms, env, b.ctmList[j], floatAt(m, 3 + na + (i - 1) * na + (j - 1)));
        }
        if (rc != 0)
            errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: envelope %s refused for entry %d (code %d)",
                   na > 0 ? "mass fraction" : "wind pressure", i, rc);
    }
}

// --- air-handling systems -----------------------------------------------------------------

static void adjSystemFlows(FlowmirState* fms, const Msg& m)
{
    // The payload holds n, then n path numbers, then n flows.
    need(fms, m, 1);
    int n = intAt(m, 0);
    needCount(fms, m, n, 1, 2);
    if (fms->echo > 0) LOG(fms, "Bridge: %s nahsp %d\n", m.when, n);
    for (int i = 0; i < n; i++) {
        int path = intAt(m, 1 + i);
        float F = floatAt(m, 1 + n + i);
        int rc = fmiSetSupplyReturnPathFlow(fms, path, F);
        // Results 1, 3 and 4 are reported as a bad path number; any other nonzero result, or a
        // flow that is not finite, as a bad flow.
        if (rc == 1 || rc == 3 || rc == 4)
            errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: invalid AHS path index: %d, %d", path, i + 1);
        if (rc != 0 || !std::isfinite(F))
            errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: invalid AHS path flow: %g, %d", (double)F, path);
        if (fms->echo > 1) LOG(fms, "Bridge: path ID %d, Flow %g\n", path, (double)F);
    }
}

// The fraction is kept by system number: the recirculation path reads it from there.
static void adjOutdoorFractions(FlowmirState* fms, const Msg& m)
{
    // The payload holds n, then n system numbers, then n fractions. A result of 1 marks a bad
    // system number, 2 a bad fraction, and any other nonzero result a system with no recirculation
    // path.
    need(fms, m, 1);
    int n = intAt(m, 0);
    needCount(fms, m, n, 1, 2);
    if (fms->echo > 0) LOG(fms, "Bridge: %s nahs %d\n", m.when, n);
    for (int i = 0; i < n; i++) {
        int ahs = intAt(m, 1 + i);
        float f = floatAt(m, 1 + n + i);
        int rc = fmiSetAHSPercentOA(fms, ahs, f);
        if (rc == 1) errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: invalid AHS index: %d, %d", ahs, i + 1);
        if (rc == 2) errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: invalid outdoor-air fraction: %g, %d", (double)f, ahs);
        if (rc != 0) errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: AHS %d has no recirculation path", ahs);
        if (fms->echo > 1) LOG(fms, "Bridge: AHS ID %d, POA %g\n", ahs, (double)f);
    }
}

// --- advance and errors -------------------------------------------------------------------

// The end of the period in the server's seconds.
static int periodEnd(const FlowmirState* fms)
{
    // Counts the days from the current day of the year to the end date, wrapping past the year's
    // end: day 364 to end date 2 gives (2 - 364 + 365) % 365 = 3.
    int days = (fms->endDate - fms->dayofy + 365) % 365;
    // Adds dayCount - 1 whole days and the days still to the end date, then the end time. dayCount
    // 1, no days left and endTime 86400 give 86400.
    return (fms->dayCount - 1 + days) * DAY + fms->endTime;
}

// Code 0 is fatal, code 1 ends the run at the close of the current day, and any other code is
// fatal.
static int serverError(FlowmirState* fms, const Msg& m)
{
    need(fms, m, 1);
    int code = intAt(m, 0);
    const char* what = code == 0 ? "terminate_sim" : code == 1 ? "end_next_day" : "unknown";
    if (fms->echo > 0) {
        char date[16];
        datestr(fms, fms->dayofy, date);
        LOG(fms, "%s %s\n", date, m.when);
        LOG(fms, "error_type %d %s\n", code, what);
    }
    if (code == 0) errorf(fms, FATAL, __FILE__, __LINE__, "FM_ERROR_MSGTYPE code %d:%s", code, what);
    if (code != 1) error(fms, FATAL, __FILE__, __LINE__, "FM_ERROR_MSGTYPE code Unknown", "");
    errorf(fms, WARNING, __FILE__, __LINE__, "FM_ERROR_MSGTYPE code %d:%s", code, what);
    // The run finishes the current day, or ends earlier when its period does.
    if (fms->endDate != fms->dayofy || fms->endTime > DAY) fms->endTime = DAY;
    fms->endDate = fms->dayofy;
    // State 1 makes advance() ignore the server's run-until and run to the period end.
    fms->bridge.state = 1;
    return DAY;
}

static int advance(FlowmirState* fms, const Msg& m)
{
    need(fms, m, 2);
    // After the bridge has left state 2, the run goes to the end of its period, whatever the
    // message asks.
    if (fms->bridge.state != 2) return periodEnd(fms);
    int options = intAt(m, 0), s = intAt(m, 1);
    if (s < 0) errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: invalid run-until time: %d", s);
    if (fms->echo > 1) LOG(fms, "   Advance simulation to %d option= %d \n", s, options);
    // The options are kept for the later result messages; the connection starts them at
    // BRIDGE_ALL_UPDATES.
    fms->bridge.options = options;
    return s;
}

// --- the service --------------------------------------------------------------------------

static void lost(FlowmirState* fms)
{
    // State 1 is set before the fatal report, as in the socket sends, so that the ending does not
    // try to tell the server again.
    fms->bridge.state = 1;
    error(fms, FATAL, __FILE__, __LINE__, "  Bridge lost", "");
}

// Reads and drops a payload the service refused, so that the next header is read as one.
static void skip(FlowmirState* fms, int bytes)
{
    // Reads in chunks of at most bufsize into msgbuf, overwriting it. For example, 4980 bytes with
    // bufsize 4096 are read as 4096 then 884. A count of zero or less reads nothing.
    BridgeState& b = fms->bridge;
    while (bytes > 0) {
        int n = bytes < b.bufsize ? bytes : b.bufsize;
        if (bridge_ReadAll(fms, b.sock, b.msgbuf, n) != 0) lost(fms);
        bytes -= n;
    }
}

// A header the service can use, or an error reported and false.
static bool goodHeader(FlowmirState* fms, const uint8_t* h, int len, int version)
{
    // Compares all 8 bytes, which includes the terminating zero of the pattern string.
    if (memcmp(h, "KLEVMSG", 8) != 0) {
        char pattern[9];
        // Shows the received pattern with unprintable bytes as '?' and trailing zero bytes
        // trimmed.
        for (int i = 0; i < 8; i++) pattern[i] = h[i] >= 32 && h[i] < 127 ? (char)h[i] : '?';
        pattern[8] = '\0';
        for (int i = 7; i >= 0 && h[i] == 0; i--) pattern[i] = '\0';
        error(fms, ERROR, __FILE__, __LINE__, "Bridge: Invalid header pattern: ", pattern, "");
    }
    // A negative length carries no payload: the next header follows at once. A length short of
    // the header itself cannot be followed to the next header.
    if (len >= 0 && len < BRIDGE_HEADER)
        errorf(fms, FATAL, __FILE__, __LINE__, "Bridge: Invalid packet length: %d", len);
    // Comes after the short-length check, so a bad pattern with an unfollowable length is still
    // fatal.
    if (memcmp(h, "KLEVMSG", 8) != 0) return false;
    // A length beyond the buffer is refused and its payload skipped in chunks; a negative length
    // skips nothing.
    if (len < 0 || len > fms->bridge.bufsize) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Bridge: Invalid packet length: %d", len);
        return false;
    }
    if (version != BRIDGE_VERSION) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Bridge: Invalid packet version: %d", version);
        return false;
    }
    return true;
}

int bridge_ReadDataFromSocket(FlowmirState* fms)
{
    BridgeState& b = fms->bridge;
    uint8_t* buf = b.msgbuf;
    for (;;) {
        // The header holds the 8-byte pattern, then the length at byte 8, the type at 12 and the
        // version at 16.
        if (bridge_ReadAll(fms, b.sock, buf, BRIDGE_HEADER) != 0) lost(fms);
        int len = bin_int(buf + 8), type = bin_int(buf + 12), version = bin_int(buf + 16);
        if (!goodHeader(fms, buf, len, version)) {
            // Drops the rest of the declared length so that the next read starts on a header.
            skip(fms, len - BRIDGE_HEADER);
            continue;
        }
        // A length equal to the header carries no payload, so nothing more is read.
        if (len > BRIDGE_HEADER && bridge_ReadAll(fms, b.sock, buf + BRIDGE_HEADER, len - BRIDGE_HEADER) != 0) lost(fms);
        Msg m;
        m.p = buf + BRIDGE_HEADER;
        m.len = len - BRIDGE_HEADER;
        m.type = type;
        m.name = bridge_msgName(type);
        if (!timestr(fms, fms->stepEndTime, m.when)) m.when[0] = '\0';
        if (fms->echo > 0) {
            LOG(fms, "Bridge Message Header:\n");
            LOG(fms, "pattern = %s\n", "KLEVMSG");
            LOG(fms, "length = %u\n", (unsigned)len);
            LOG(fms, "type = %u", (unsigned)type);
            LOG(fms, " %s\n", m.name);
            LOG(fms, "version = %u\n", (unsigned)version);
        }
        // Advance and error messages return the run-until value. Adjustments loop back for the
        // next message. An unknown type is reported as an ERROR, and because its payload has
        // already been read, the stream stays aligned.
        switch (type) {
        case FM_ADVANCE_MSG: return advance(fms, m);
        case ADJ_ZONE_CONC_MSG: adjZoneConc(fms, m); break;
        case ADJ_ZONE_TEMP_MSG:
        case ADJ_JCT_TEMP_MSG:
        case ADJ_ZONE_HR_MSG: adjNodes(fms, m); break;
        case ADJ_ELEMENT_MSG: adjElement(fms, m); break;
        case ADJ_CTRL_NODE_MSG: adjControl(fms, m); break;
        case ADJ_WTH_MSG: adjWeather(fms, m); break;
        case ADJ_WPC_MSG: adjEnvelope(fms, m); break;
        case ADJ_AHSP_FLOWS_MSGTYPE: adjSystemFlows(fms, m); break;
        case ADJ_AHS_POA_MSGTYPE: adjOutdoorFractions(fms, m); break;
        case FM_ERROR_MSG: return serverError(fms, m);
        default: errorf(fms, ERROR, __FILE__, __LINE__, "Bridge: Invalid message type: %d", type); break;
        }
        // The log is flushed after each message is served.
        logFlush(fms);
    }
}
