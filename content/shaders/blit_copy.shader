// Plain full-screen copy: what Graphics::blit(source, dest) draws.
@shader "Hidden/BlitCopy"
@property _MainTex texture white

@common
VARYING vec2 v_uv;

@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform sampler2D _MainTex;
void main() {
    fragColor = texture(_MainTex, v_uv);
}
