#!/usr/bin/env bash
# The ordinary users the tests run children as, so that a second user, a shared group and a
# user without root's rights are real ones: vorlacue-alice and vorlacue-bob, both in the
# group vorlacue-media, and nobody. Needs root; sourced by test.sh, or run alone.
set -euo pipefail

vorlacue_make_test_users() {
    if [ "$(id -u)" -ne 0 ]; then
        return 0
    fi
    getent group vorlacue-media >/dev/null || groupadd --system vorlacue-media
    local u
    for u in vorlacue-alice vorlacue-bob; do
        if ! getent passwd "$u" >/dev/null; then
            useradd --system --no-create-home --home-dir /nonexistent \
                --shell /usr/sbin/nologin --groups vorlacue-media "$u"
        fi
    done
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    vorlacue_make_test_users
fi
