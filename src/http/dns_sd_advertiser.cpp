/*
 * Keeps one service announced through a small state machine driven by Avahi callbacks. The
 * constructor stores the service data, arms a timer that is due at once and starts the poll
 * thread; the timer creates the client, whose state changes then decide when to publish or
 * withdraw. Publishing fills an entry group and commits it, and a name clash leads back to
 * publishing under another name. The callbacks share State without a lock, so the destructor has
 * to stop the thread before it frees anything.
 */
#include "http/dns_sd_advertiser.hpp"

#include "core/log_line.hpp"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

namespace ambertide {

// Touched only on Avahi's poll thread once that thread runs.
struct DnsSdAdvertiser::State {
    std::string type;
    // Empty until publish fills in the host name. A name changed after a clash stays changed, so
    // later publishing starts from it.
    std::string name;
    std::map<std::string, std::string> txtRecord;
    std::uint16_t port = 0;
    AvahiThreadedPoll* poll = nullptr;
    // Avahi can call onClient before avahi_client_new returns, while this is still null, so the
    // callbacks work with the client they are handed.
    AvahiClient* client = nullptr;
    // Belongs to the client, which frees it; made on the first publish and reused after a reset.
    AvahiEntryGroup* group = nullptr;
    // Never cleared, so repeated failures or reconnect attempts add no further log lines.
    bool loggedUnavailable = false;

    void logUnavailable(int error) {
        if (loggedUnavailable) {
            return;
        }
        loggedUnavailable = true;
        writeLog(std::string("[LAN] DNS-SD advertisement unavailable (") + avahi_strerror(error) +
                 "); serving without it");
    }

    // Avahi counts upwards, for example "Stage" becomes "Stage #2" and then "Stage #3". The
    // returned string is Avahi's allocation, so it is copied before avahi_free releases it.
    void chooseAlternativeName() {
        char* alternative = avahi_alternative_service_name(name.c_str());
        name = alternative;
        avahi_free(alternative);
    }

    // Expects a running client and a group that is new or has been reset, since the service is
    // added again from scratch.
    void publish(AvahiClient* c) {
        if (name.empty()) {
            const char* host = avahi_client_get_host_name(c);
            name = host ? host : "Ambertide";
        }
        if (!group) {
            group = avahi_entry_group_new(c, &State::onGroup, this);
            if (!group) {
                logUnavailable(avahi_client_errno(c));
                return;
            }
        }
        AvahiStringList* txt = nullptr;
        for (const auto& [key, value] : txtRecord) {
            txt = avahi_string_list_add_pair(txt, key.c_str(), value.c_str());
        }
        // Avahi lists the TXT pairs in reverse order of adding.
        txt = avahi_string_list_reverse(txt);
        // The unspecified interface and protocol announce on all of them, and the null domain and
        // host select the daemon's defaults.
        int error = avahi_entry_group_add_service_strlst(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                         AvahiPublishFlags(0), name.c_str(),
                                                         type.c_str(), nullptr, nullptr, port, txt);
        avahi_string_list_free(txt);
        // This clash is with a service on the same machine and shows up while adding. A clash with
        // another host appears only after the commit and reaches onGroup instead.
        if (error == AVAHI_ERR_COLLISION) {
            chooseAlternativeName();
            avahi_entry_group_reset(group);
            publish(c);
            return;
        }
        // Added entries stay unannounced until the commit.
        if (error >= 0) {
            error = avahi_entry_group_commit(group);
        }
        if (error < 0) {
            logUnavailable(error);
        }
    }

    static void onGroup(AvahiEntryGroup* g, AvahiEntryGroupState groupState, void* userdata) {
        auto* self = static_cast<State*>(userdata);
        if (groupState == AVAHI_ENTRY_GROUP_COLLISION) {
            self->chooseAlternativeName();
            avahi_entry_group_reset(g);
            self->publish(avahi_entry_group_get_client(g));
        } else if (groupState == AVAHI_ENTRY_GROUP_FAILURE) {
            self->logUnavailable(avahi_client_errno(avahi_entry_group_get_client(g)));
        }
    }

    static void onClient(AvahiClient* c, AvahiClientState clientState, void* userdata) {
        auto* self = static_cast<State*>(userdata);
        switch (clientState) {
        case AVAHI_CLIENT_S_RUNNING:
            self->publish(c);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The host name is not settled in these states, so the entries are withdrawn. The next
            // RUNNING state publishes them again through the same group.
            if (self->group) {
                avahi_entry_group_reset(self->group);
            }
            break;
        // Dropping the group pointer makes the next publish create a fresh group.
        case AVAHI_CLIENT_CONNECTING:
            // The daemon is not there (yet); Avahi keeps trying and calls back when it appears.
            self->group = nullptr;
            self->logUnavailable(AVAHI_ERR_NO_DAEMON);
            break;
        case AVAHI_CLIENT_FAILURE:
            self->group = nullptr;
            self->logUnavailable(avahi_client_errno(c));
            break;
        }
    }

    static void onFirstTick(AvahiTimeout* timeout, void* userdata) {
        auto* self = static_cast<State*>(userdata);
        // The timer has done its work after one tick, so it is released here.
        avahi_threaded_poll_get(self->poll)->timeout_free(timeout);
        int error = 0;
        // NO_FAIL lets the client be created while the daemon is absent; it then starts in the
        // CONNECTING state instead of returning null.
        self->client = avahi_client_new(avahi_threaded_poll_get(self->poll), AVAHI_CLIENT_NO_FAIL,
                                        &State::onClient, self, &error);
        if (!self->client) {
            self->logUnavailable(error);
        }
    }
};

DnsSdAdvertiser::DnsSdAdvertiser(std::string type, std::optional<std::string> name,
                                 std::map<std::string, std::string> txtRecord, std::uint16_t port)
    : state(std::make_unique<State>()) {
    state->type = std::move(type);
    state->name = name.value_or("");
    state->txtRecord = std::move(txtRecord);
    state->port = port;
    state->poll = avahi_threaded_poll_new();
    if (!state->poll) {
        state->logUnavailable(AVAHI_ERR_NO_MEMORY);
        return;
    }
    // The client is made on the poll thread, so talking to D-Bus never holds up the caller.
    timeval now{};
    avahi_elapse_time(&now, 0, 0);
    // The timer is added before the thread starts, so the poll needs no locking here. The callback
    // keeps a raw pointer to State, which stays valid because the unique_ptr never replaces it.
    avahi_threaded_poll_get(state->poll)
        ->timeout_new(avahi_threaded_poll_get(state->poll), &now, &State::onFirstTick, state.get());
    if (avahi_threaded_poll_start(state->poll) < 0) {
        state->logUnavailable(AVAHI_ERR_FAILURE);
    }
}

DnsSdAdvertiser::~DnsSdAdvertiser() {
    if (!state->poll) {
        return;
    }
    // Stopping waits for the thread to end, so no callback can run during the frees below. The
    // client goes before the poll because its watches and timers are registered there.
    avahi_threaded_poll_stop(state->poll);
    if (state->client) {
        avahi_client_free(state->client); // frees the entry group with it
    }
    avahi_threaded_poll_free(state->poll);
}

} // namespace ambertide
