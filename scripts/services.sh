#!/usr/bin/env bash
# Services the tests need. A JACK server with the dummy driver gives real MIDI
# ports between processes on machines without sound hardware. It runs under a
# private server name so it never meets a user's own JACK server.

vantel_start_services() {
  VANTEL_JACK_PID=
  if command -v jackd >/dev/null; then
    export JACK_DEFAULT_SERVER="vantel-test-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    # A long client timeout: on a busy machine the server would otherwise
    # drop slow test clients for good.
    jackd --no-realtime --timeout 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 \
      >"${TMPDIR:-/tmp}/vantel-jackd-$$.log" 2>&1 &
    VANTEL_JACK_PID=$!
    local i
    for i in $(seq 50); do
      if jack_lsp >/dev/null 2>&1; then
        export VANTEL_TEST_JACK=1
        return 0
      fi
      sleep 0.1
    done
    echo "vantel: the JACK dummy server did not start; real-port tests are skipped" >&2
  fi
}

vantel_stop_services() {
  if [[ -n ${VANTEL_JACK_PID:-} ]]; then
    kill "$VANTEL_JACK_PID" 2>/dev/null || true
    wait "$VANTEL_JACK_PID" 2>/dev/null || true
  fi
}
