// libasound is opened the first time one of its functions is called, by JUCE's MIDI and audio
// code or by ours, so that a command that uses no port starts without it (the editor and
// `zelmo config` among them). Each function has the header's own prototype, which the compiler
// holds it to, and calls the library's. Without the library a call fails as ALSA's own calls fail
// without a sequencer: a negative error code, a null pointer, or nothing.
#include <alsa/asoundlib.h>
#include <cerrno>
#include <dlfcn.h>
#include <type_traits>

// Every ALSA function the programs call: the result, the name, the parameters, the arguments.
// A call that is missing here fails the link ("undefined reference to `snd_…'").
#define ZELMO_ALSA_FUNCTIONS(X) \
    X (int, snd_card_next, (int *card), (card)) \
    X (int, snd_config_update_free_global, (), ()) \
    X (int, snd_ctl_card_info, (snd_ctl_t *ctl, snd_ctl_card_info_t *info), (ctl, info)) \
    X (const char*, snd_ctl_card_info_get_id, (const snd_ctl_card_info_t *obj), (obj)) \
    X (const char*, snd_ctl_card_info_get_name, (const snd_ctl_card_info_t *obj), (obj)) \
    X (size_t, snd_ctl_card_info_sizeof, (), ()) \
    X (int, snd_ctl_close, (snd_ctl_t *ctl), (ctl)) \
    X (int, snd_ctl_open, (snd_ctl_t **ctl, const char *name, int mode), (ctl, name, mode)) \
    X (int, snd_ctl_pcm_info, (snd_ctl_t *ctl, snd_pcm_info_t *info), (ctl, info)) \
    X (int, snd_ctl_pcm_next_device, (snd_ctl_t *ctl, int *device), (ctl, device)) \
    X (int, snd_device_name_free_hint, (void **hints), (hints)) \
    X (char*, snd_device_name_get_hint, (const void *hint, const char *id), (hint, id)) \
    X (int, snd_device_name_hint, (int card, const char *iface, void ***hints), (card, iface, hints)) \
    X (int, snd_lib_error_set_handler, (snd_lib_error_handler_t handler), (handler)) \
    X (long, snd_midi_event_decode, (snd_midi_event_t *dev, unsigned char *buf, long count, const snd_seq_event_t *ev), (dev, buf, count, ev)) \
    X (long, snd_midi_event_encode, (snd_midi_event_t *dev, const unsigned char *buf, long count, snd_seq_event_t *ev), (dev, buf, count, ev)) \
    X (void, snd_midi_event_free, (snd_midi_event_t *dev), (dev)) \
    X (int, snd_midi_event_new, (size_t bufsize, snd_midi_event_t **rdev), (bufsize, rdev)) \
    X (void, snd_midi_event_no_status, (snd_midi_event_t *dev, int on), (dev, on)) \
    X (void, snd_midi_event_reset_decode, (snd_midi_event_t *dev), (dev)) \
    X (void, snd_midi_event_reset_encode, (snd_midi_event_t *dev), (dev)) \
    X (snd_pcm_sframes_t, snd_pcm_avail_update, (snd_pcm_t *pcm), (pcm)) \
    X (int, snd_pcm_close, (snd_pcm_t *pcm), (pcm)) \
    X (int, snd_pcm_hw_params, (snd_pcm_t *pcm, snd_pcm_hw_params_t *params), (pcm, params)) \
    X (int, snd_pcm_hw_params_any, (snd_pcm_t *pcm, snd_pcm_hw_params_t *params), (pcm, params)) \
    X (int, snd_pcm_hw_params_get_channels_max, (const snd_pcm_hw_params_t *params, unsigned int *val), (params, val)) \
    X (int, snd_pcm_hw_params_get_channels_min, (const snd_pcm_hw_params_t *params, unsigned int *val), (params, val)) \
    X (int, snd_pcm_hw_params_get_period_size, (const snd_pcm_hw_params_t *params, snd_pcm_uframes_t *frames, int *dir), (params, frames, dir)) \
    X (int, snd_pcm_hw_params_get_periods, (const snd_pcm_hw_params_t *params, unsigned int *val, int *dir), (params, val, dir)) \
    X (int, snd_pcm_hw_params_set_access, (snd_pcm_t *pcm, snd_pcm_hw_params_t *params, snd_pcm_access_t _access), (pcm, params, _access)) \
    X (int, snd_pcm_hw_params_set_channels, (snd_pcm_t *pcm, snd_pcm_hw_params_t *params, unsigned int val), (pcm, params, val)) \
    X (int, snd_pcm_hw_params_set_format, (snd_pcm_t *pcm, snd_pcm_hw_params_t *params, snd_pcm_format_t val), (pcm, params, val)) \
    X (int, snd_pcm_hw_params_set_period_size_near, (snd_pcm_t *pcm, snd_pcm_hw_params_t *params, snd_pcm_uframes_t *val, int *dir), (pcm, params, val, dir)) \
    X (int, snd_pcm_hw_params_set_periods_near, (snd_pcm_t *pcm, snd_pcm_hw_params_t *params, unsigned int *val, int *dir), (pcm, params, val, dir)) \
    X (int, snd_pcm_hw_params_set_rate_near, (snd_pcm_t *pcm, snd_pcm_hw_params_t *params, unsigned int *val, int *dir), (pcm, params, val, dir)) \
    X (size_t, snd_pcm_hw_params_sizeof, (), ()) \
    X (int, snd_pcm_hw_params_test_rate, (snd_pcm_t *pcm, snd_pcm_hw_params_t *params, unsigned int val, int dir), (pcm, params, val, dir)) \
    X (const char*, snd_pcm_info_get_name, (const snd_pcm_info_t *obj), (obj)) \
    X (const char*, snd_pcm_info_get_subdevice_name, (const snd_pcm_info_t *obj), (obj)) \
    X (unsigned int, snd_pcm_info_get_subdevices_count, (const snd_pcm_info_t *obj), (obj)) \
    X (void, snd_pcm_info_set_device, (snd_pcm_info_t *obj, unsigned int val), (obj, val)) \
    X (void, snd_pcm_info_set_stream, (snd_pcm_info_t *obj, snd_pcm_stream_t val), (obj, val)) \
    X (void, snd_pcm_info_set_subdevice, (snd_pcm_info_t *obj, unsigned int val), (obj, val)) \
    X (size_t, snd_pcm_info_sizeof, (), ()) \
    X (int, snd_pcm_link, (snd_pcm_t *pcm1, snd_pcm_t *pcm2), (pcm1, pcm2)) \
    X (int, snd_pcm_open, (snd_pcm_t **pcm, const char *name, snd_pcm_stream_t stream, int mode), (pcm, name, stream, mode)) \
    X (int, snd_pcm_prepare, (snd_pcm_t *pcm), (pcm)) \
    X (snd_pcm_sframes_t, snd_pcm_readi, (snd_pcm_t *pcm, void *buffer, snd_pcm_uframes_t size), (pcm, buffer, size)) \
    X (snd_pcm_sframes_t, snd_pcm_readn, (snd_pcm_t *pcm, void **bufs, snd_pcm_uframes_t size), (pcm, bufs, size)) \
    X (int, snd_pcm_recover, (snd_pcm_t *pcm, int err, int silent), (pcm, err, silent)) \
    X (int, snd_pcm_sw_params, (snd_pcm_t *pcm, snd_pcm_sw_params_t *params), (pcm, params)) \
    X (int, snd_pcm_sw_params_current, (snd_pcm_t *pcm, snd_pcm_sw_params_t *params), (pcm, params)) \
    X (int, snd_pcm_sw_params_get_boundary, (const snd_pcm_sw_params_t *params, snd_pcm_uframes_t *val), (params, val)) \
    X (int, snd_pcm_sw_params_set_silence_size, (snd_pcm_t *pcm, snd_pcm_sw_params_t *params, snd_pcm_uframes_t val), (pcm, params, val)) \
    X (int, snd_pcm_sw_params_set_silence_threshold, (snd_pcm_t *pcm, snd_pcm_sw_params_t *params, snd_pcm_uframes_t val), (pcm, params, val)) \
    X (int, snd_pcm_sw_params_set_start_threshold, (snd_pcm_t *pcm, snd_pcm_sw_params_t *params, snd_pcm_uframes_t val), (pcm, params, val)) \
    X (int, snd_pcm_sw_params_set_stop_threshold, (snd_pcm_t *pcm, snd_pcm_sw_params_t *params, snd_pcm_uframes_t val), (pcm, params, val)) \
    X (size_t, snd_pcm_sw_params_sizeof, (), ()) \
    X (int, snd_pcm_wait, (snd_pcm_t *pcm, int timeout), (pcm, timeout)) \
    X (snd_pcm_sframes_t, snd_pcm_writei, (snd_pcm_t *pcm, const void *buffer, snd_pcm_uframes_t size), (pcm, buffer, size)) \
    X (snd_pcm_sframes_t, snd_pcm_writen, (snd_pcm_t *pcm, void **bufs, snd_pcm_uframes_t size), (pcm, bufs, size)) \
    X (int, snd_seq_client_id, (snd_seq_t *handle), (handle)) \
    X (int, snd_seq_client_info_get_card, (const snd_seq_client_info_t *info), (info)) \
    X (int, snd_seq_client_info_get_client, (const snd_seq_client_info_t *info), (info)) \
    X (int, snd_seq_client_info_get_num_ports, (const snd_seq_client_info_t *info), (info)) \
    X (size_t, snd_seq_client_info_sizeof, (), ()) \
    X (int, snd_seq_close, (snd_seq_t *handle), (handle)) \
    X (int, snd_seq_connect_from, (snd_seq_t *seq, int my_port, int src_client, int src_port), (seq, my_port, src_client, src_port)) \
    X (int, snd_seq_connect_to, (snd_seq_t *seq, int my_port, int dest_client, int dest_port), (seq, my_port, dest_client, dest_port)) \
    X (int, snd_seq_create_simple_port, (snd_seq_t *seq, const char *name, unsigned int caps, unsigned int type), (seq, name, caps, type)) \
    X (int, snd_seq_delete_simple_port, (snd_seq_t *seq, int port), (seq, port)) \
    X (int, snd_seq_event_input, (snd_seq_t *handle, snd_seq_event_t **ev), (handle, ev)) \
    X (int, snd_seq_event_input_pending, (snd_seq_t *seq, int fetch_sequencer), (seq, fetch_sequencer)) \
    X (int, snd_seq_event_output_direct, (snd_seq_t *handle, snd_seq_event_t *ev), (handle, ev)) \
    X (int, snd_seq_free_event, (snd_seq_event_t *ev), (ev)) \
    X (int, snd_seq_get_any_client_info, (snd_seq_t *handle, int client, snd_seq_client_info_t *info), (handle, client, info)) \
    X (int, snd_seq_nonblock, (snd_seq_t *handle, int nonblock), (handle, nonblock)) \
    X (int, snd_seq_open, (snd_seq_t **handle, const char *name, int streams, int mode), (handle, name, streams, mode)) \
    X (int, snd_seq_poll_descriptors, (snd_seq_t *handle, struct pollfd *pfds, unsigned int space, short events), (handle, pfds, space, events)) \
    X (int, snd_seq_poll_descriptors_count, (snd_seq_t *handle, short events), (handle, events)) \
    X (unsigned int, snd_seq_port_info_get_capability, (const snd_seq_port_info_t *info), (info)) \
    X (int, snd_seq_port_info_get_client, (const snd_seq_port_info_t *info), (info)) \
    X (const char*, snd_seq_port_info_get_name, (const snd_seq_port_info_t *info), (info)) \
    X (int, snd_seq_port_info_get_port, (const snd_seq_port_info_t *info), (info)) \
    X (void, snd_seq_port_info_set_client, (snd_seq_port_info_t *info, int client), (info, client)) \
    X (void, snd_seq_port_info_set_port, (snd_seq_port_info_t *info, int port), (info, port)) \
    X (size_t, snd_seq_port_info_sizeof, (), ()) \
    X (int, snd_seq_query_next_client, (snd_seq_t *handle, snd_seq_client_info_t *info), (handle, info)) \
    X (int, snd_seq_query_next_port, (snd_seq_t *handle, snd_seq_port_info_t *info), (handle, info)) \
    X (int, snd_seq_set_client_name, (snd_seq_t *seq, const char *name), (seq, name)) \
    X (int, snd_seq_system_info, (snd_seq_t *handle, snd_seq_system_info_t *info), (handle, info)) \
    X (int, snd_seq_system_info_get_cur_clients, (const snd_seq_system_info_t *info), (info)) \
    X (size_t, snd_seq_system_info_sizeof, (), ())

namespace
{
    // The versioned name is the one a system has when it can run ALSA programs; the plain
    // libasound.so usually comes only with the development package. The fallback text of
    // snd_strerror spells the same name out, so the two must change together.
    constexpr auto libraryName = "libasound.so.2";

    // The static opens the library on the first call only, and the language makes that safe when
    // two threads arrive together. A failed open is remembered as well: the null handle stays for
    // the life of the process, so a library installed meanwhile is found after a restart. RTLD_NOW
    // resolves the library's symbols during the open, so one that cannot be resolved gives a null
    // handle here instead of ending the program at some later call.
    void* alsaLibrary()
    {
        // Kept loaded to the end: JUCE's sequencer client closes from a static destructor.
        static void* const library = dlopen (libraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        return library;
    }

    // Looks up one function and gives a null pointer when the library or the function is absent.
    // Function must be the pointer type that belongs to that name: dlsym returns a bare address,
    // so the compiler cannot check the cast. The callers below keep the two together by writing
    // the same name in the decltype and in the string.
    template <typename Function>
    Function findInAlsa (const char* name)
    {
        auto* library = alsaLibrary();
        // The handle has to be tested before dlsym. In glibc a null handle means RTLD_DEFAULT, a
        // search through the program's own symbols, which could return the forwarding function of
        // that very name; it would then call itself without end. A library that opens but lacks
        // one function gives null for that function alone, and the others still work.
        return library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
    }

    // The result of a call that cannot be made, chosen by its type. snd_midi_event_free does
    // nothing, snd_pcm_info_get_name gives null, and snd_seq_open gives -ENOENT, which is -2 on
    // Linux; callers such as getUnavailableReason test for a value below zero, so 0 would pass for
    // success. Unsigned results give 0, as -ENOENT would turn into a huge number there, for
    // instance as the size that snd_pcm_hw_params_sizeof reports.
    template <typename Result>
    Result unavailable()
    {
        // The choice must be made at compile time: a plain if would compile every branch for every
        // type, and neither an empty return in a function with a result nor -ENOENT as a pointer
        // is accepted.
        if constexpr (std::is_void_v<Result>)
            return;
        else if constexpr (std::is_pointer_v<Result>)
            return nullptr;
        else if constexpr (std::is_signed_v<Result>)
            return -ENOENT;
        else
            return {};
    }
}

// Defines one forwarding function. For snd_card_next it gives int snd_card_next (int *card), which
// looks up "snd_card_next" once and then returns function (card) or unavailable<int>(). The
// parameters and arguments bring their own parentheses, so none are written here. The static
// belongs to each function separately: the first call pays for the lookup, and a failed lookup is
// kept too. The same return serves void functions, since both sides of the choice are then void.
// The word name inside an entry's parentheses, as in snd_pcm_open, is not replaced by the macro's
// own name.
#define ZELMO_ALSA_FORWARD(Result, name, parameters, arguments)                          \
    extern "C" Result name parameters                                                   \
    {                                                                                   \
        static const auto function = findInAlsa<decltype (&::name)> (#name);            \
        return function != nullptr ? function arguments : unavailable<Result>();        \
    }

// Handing the macro's name to the list puts it in the place of X, so each entry becomes a
// definition and a new function needs nothing but a new entry. This stands outside the unnamed
// namespace because the definitions must be visible to the linker: code compiled against the ALSA
// header refers to these plain C names. A function with a variable argument list cannot be an
// entry, as there is no way to name its arguments in order to pass them on.
ZELMO_ALSA_FUNCTIONS (ZELMO_ALSA_FORWARD)

// The text for an error code: without the library, every error is its absence.
extern "C" const char* snd_strerror (int error)
{
    // Written by hand and kept out of the list because its fallback is a text: unavailable<const
    // char*>() would give a null pointer where callers expect words to show. An entry in the list
    // as well would define the function twice.
    static const auto function = findInAlsa<decltype (&::snd_strerror)> ("snd_strerror");
    // The fallback ignores the code. When snd_seq_open has returned -ENOENT for want of the
    // library, getUnavailableReason asks here and gets this sentence to put in its parentheses.
    // The text is a literal, so nobody has to free it.
    return function != nullptr ? function (error) : "libasound.so.2 is not installed";
}
